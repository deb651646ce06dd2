#pragma once

#include <QList>
#include <QString>

// One step of the META wizard: the engine and the texts entered for it.
struct CopyStep
{
    QString engine;
    QString keywords;
    QString description;
};

// Makes the targeted copy of a page for one engine. The builder works on the
// text, not on parsed HTML: it looks for the literal "<meta" tags that name
// keywords or description in quotes (as the Generator's reader does) and
// for the first "<head>".
//
// The copy is the page with its leading "<!-- original file -->" line
// replaced by "<!-- engine -->", each keywords or description tag replaced
// where it stands by the step's tag on a line of its own, and the tags the
// page lacks put on the line after "<head>" (description above keywords).
// Everything else of the page stays as it was, line for line: blank lines,
// pre and script blocks included. A step whose keywords (or description)
// are empty leaves the page's own tags of that kind alone; a tag of that
// kind that the page lacks is still added, empty.
namespace CopyBuilder {

QString build(const QString &pageText, const CopyStep &step);

// The value inside a tag's double quotes: a quote or an angle bracket of
// the user's text cannot end the attribute or the tag.
QString attributeText(const QString &value);
QString keywordsTag(const QString &keywords);
QString descriptionTag(const QString &description);
QString engineComment(const QString &engine);

} // namespace CopyBuilder
