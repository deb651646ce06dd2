#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

// What the link checker reads of a page: whether it has a title, its base
// address, and the values of every <a href> and <img src>, in document
// order, entities decoded.
struct PageLinks
{
    bool hasTitle = false;
    QString baseHref; // of the first <base href>; empty when none
    QStringList links;
    QStringList images;
};

// A small scanner of HTML tags after the tokenizer rules that browsers
// follow, for the few elements the link checker needs:
// - tag and attribute names in any case, attributes in any order and
//   position, values in double quotes, single quotes or none;
// - the first of two attributes of the same name counts;
// - comments, <!...> and <?...> declarations, and the text of script,
//   style, textarea and title elements hold no tags;
// - a tag whose quote never closes, or that has no ">", runs to the end of
//   the page, as in a browser: it and everything after it is no tag;
// - a <title>, <script> or <style> whose end tag is missing is skipped and
//   the scan goes on after it (that <title> does not count as a title).
// A full HTML parser would build a whole document tree for each page to
// read four kinds of tag; this reads the text once, without a tree, and in
// time that grows with the page whatever it holds: each end tag that is
// missing is looked for once, an unclosed tag ends the scan.
class PageScanner final
{
public:
    static PageLinks scan(QStringView html);
    // The same, handing each link (image false) and image (image true) to
    // found as it is met instead of keeping them in the lists, so that a
    // caller can drop the repeats of a page with a million links.
    using Found = std::function<void(bool image, QString value)>;
    static PageLinks scan(QStringView html, const Found &found);
    // &amp;, &lt;, &gt;, &quot;, &apos;, &nbsp; and numeric references;
    // an unknown name stays as written, as browsers leave it.
    static QString decodeEntities(QStringView value);
};
