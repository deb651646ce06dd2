#include "promotion/copybuilder.h"

#include "promotion/metareader.h"

#include <QStringList>

namespace {

const QString MARKER = QStringLiteral("<!-- Original File -->");
const QString HEAD = QStringLiteral("<head>");
const QString CRLF = QStringLiteral("\r\n");

bool endsWithLineBreak(const QString &text)
{
    return text.endsWith(u'\n') || text.endsWith(u'\r');
}

bool startsWithLineBreak(QStringView text)
{
    return text.startsWith(u'\n') || text.startsWith(u'\r');
}

// How long the line break at the start of text is (CR LF, LF or CR).
qsizetype lineBreakLength(QStringView text)
{
    if (text.startsWith(u"\r\n"))
        return 2;
    return startsWithLineBreak(text) ? 1 : 0;
}

// How many blanks and tabs end text after its last line break, when
// nothing else stands there: the indentation a tag stood at.
qsizetype indentationAtEnd(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && (text.at(text.size() - 1 - n) == u' ' || text.at(text.size() - 1 - n) == u'\t'))
        ++n;
    const qsizetype before = text.size() - n;
    return n > 0 && (before == 0 || text.at(before - 1) == u'\n' || text.at(before - 1) == u'\r') ? n : 0;
}

// Puts lines on lines of their own between out and rest. Lines that take
// the place of an indented tag keep its indentation.
void appendOwnLines(QString &out, const QStringList &lines, QStringView rest)
{
    const qsizetype indent = indentationAtEnd(out);
    const QString indentation = out.right(indent);
    if (!out.isEmpty() && !endsWithLineBreak(out) && indent == 0)
        out += CRLF;
    out += lines.join(CRLF + indentation);
    if (!rest.isEmpty() && !startsWithLineBreak(rest))
        out += CRLF;
}

QString withoutMarker(const QString &pageText)
{
    QString page = pageText;
    if (page.startsWith(MARKER, Qt::CaseInsensitive)) {
        page.remove(0, MARKER.size());
        page.remove(0, lineBreakLength(page));
    }
    page.remove(MARKER, Qt::CaseInsensitive);
    return page;
}

} // namespace

namespace CopyBuilder {

QString attributeText(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'"')
            out += QLatin1String("&quot;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

QString keywordsTag(const QString &keywords)
{
    return QStringLiteral("<META NAME=\"KEYWORDS\" CONTENT=\"") + attributeText(keywords.trimmed())
        + QStringLiteral("\">");
}

QString descriptionTag(const QString &description)
{
    return QStringLiteral("<META NAME=\"DESCRIPTION\" CONTENT=\"") + attributeText(description.trimmed())
        + QStringLiteral("\">");
}

QString engineComment(const QString &engine)
{
    // The name comes from se.dat, which the updater downloads: nothing in
    // it may end the comment early ("--", "-->", "--!>") or open another,
    // or the page the user publishes would carry its markup.
    QString name = engine;
    name.replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
    while (name.contains(QLatin1String("--")))
        name.replace(QLatin1String("--"), QLatin1String("- -"));
    return QStringLiteral("<!-- ") + name + QStringLiteral(" -->");
}

QString build(const QString &pageText, const CopyStep &step)
{
    const QString page = withoutMarker(pageText);
    const bool applyKeywords = !step.keywords.trimmed().isEmpty();
    const bool applyDescription = !step.description.trimmed().isEmpty();
    const QString newKeywords = keywordsTag(step.keywords);
    const QString newDescription = descriptionTag(step.description);

    // One pass over the page: every tag is looked at once, so the tags
    // written here are never taken for the page's own.
    QString out;
    out.reserve(page.size() + 256);
    bool haveKeywords = false;
    bool haveDescription = false;
    qsizetype pos = 0;
    for (MetaTag tag = MetaReader::nextTag(page, 0); tag.start >= 0; tag = MetaReader::nextTag(page, pos)) {
        out += QStringView(page).mid(pos, tag.start - pos);
        pos = tag.end();
        const bool keywords = tag.namesKeywords();
        const bool description = tag.namesDescription();
        const bool replaceKeywords = keywords && applyKeywords;
        const bool replaceDescription = description && applyDescription;
        if (!replaceKeywords && !replaceDescription) {
            out += tag.text;
            haveKeywords = haveKeywords || keywords;
            haveDescription = haveDescription || description;
            continue;
        }
        QStringList lines;
        // A tag without a double-quoted content value carries nothing to
        // keep: it goes, and the step's tag is added after the head.
        if (tag.contentValue()) {
            if (replaceDescription) {
                lines << newDescription;
                haveDescription = true;
            }
            if (replaceKeywords) {
                lines << newKeywords;
                haveKeywords = true;
            }
        }
        const QStringView rest = QStringView(page).mid(pos);
        if (!lines.isEmpty()) {
            appendOwnLines(out, lines, rest);
        } else if (rest.isEmpty() || startsWithLineBreak(rest)) {
            // The tag stood alone on its line (indented or not): the line
            // goes with it.
            const qsizetype indent = indentationAtEnd(out);
            if (out.isEmpty() || endsWithLineBreak(out) || indent > 0) {
                out.chop(indent);
                pos += lineBreakLength(rest);
            }
        }
    }
    out += QStringView(page).mid(pos);

    QStringList missing;
    if (!haveDescription)
        missing << newDescription;
    if (!haveKeywords)
        missing << newKeywords;
    if (!missing.isEmpty()) {
        const qsizetype head = out.indexOf(HEAD, 0, Qt::CaseInsensitive);
        if (head >= 0) {
            qsizetype at = head + HEAD.size();
            at += lineBreakLength(QStringView(out).mid(at));
            QString before = out.left(at);
            const QString after = out.mid(at);
            appendOwnLines(before, missing, after);
            out = before + after;
        }
    }

    const QString comment = engineComment(step.engine);
    if (!out.contains(comment, Qt::CaseInsensitive))
        out = out.isEmpty() ? comment : comment + CRLF + out;
    return out;
}

} // namespace CopyBuilder
