/*
 * Counts how often each entry of a search term occurs in the parts of an HTML page: title, alt
 * texts, headings, keywords and description META tags, and the remaining body. The steps share one
 * working copy of the page and one list of counts, which runs parallel to the entries. Title,
 * heading and META steps cut out what they have dealt with, so the body step, which has to come
 * last, does not count those words again. Between pieces of work the caller's yield callback is
 * invoked, so that a long page does not block the window.
 */
#include "optimizer/pagemeasurer.h"

#include "analyzer/wordfilebuilder.h"
#include "analyzer/visibletext.h"
#include "optimizer/htmltext.h"
#include "optimizer/searchterm.h"

#include <QElapsedTimer>

namespace {

// How often the body step lets the window repaint.
constexpr qint64 YIELD_EVERY_MS = 20;

// Lets the window repaint while a long page is taken apart, at most every
// YIELD_EVERY_MS.
class Pacer final
{
public:
    // Keeps a reference to the progress object, which must outlive the pacer. The clock starts
    // here, so the first yield comes after 20 ms at the earliest.
    explicit Pacer(const MeasureProgress &progress)
        : m_progress(progress)
    {
        m_clock.start();
    }
    void tick()
    {
        if (m_progress.yield && m_clock.elapsed() >= YIELD_EVERY_MS) {
            m_progress.yield();
            // Restarted after the callback returns, so time spent repainting does not use up the
            // next interval.
            m_clock.restart();
        }
    }

private:
    const MeasureProgress &m_progress;
    QElapsedTimer m_clock;
};

// Adds the hits in one piece of text to the column that cell selects. counts needs a row for each
// entry, in the same order. Hits add up over calls: two headings with 1 and 2 hits give 3.
void countOver(QStringView text, const QStringList &entries, QList<TermCounts> &counts, int TermCounts::*cell)
{
    for (qsizetype k = 0; k < entries.size(); ++k)
        counts[k].*cell += SearchTerm::occurrences(text, entries.at(k));
}

// The blanks that separate parts of an HTML tag. QChar::isSpace would also accept others, such as
// the no-break space, which belongs to a name or value.
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

// One attribute of a tag, as a browser reads it: name="value",
// name='value' or name=value.
struct Attribute
{
    QString name;
    QString value;
};

// Reads the attributes in order, names in lower case and values as written. A name without "="
// gets an empty value, and a repeated name is listed again. For <meta name=keywords content="a,
// b"> the result is name/keywords and content/a, b.
QList<Attribute> attributes(QStringView tag)
{
    QList<Attribute> list;
    qsizetype i = tag.indexOf(u' ');
    if (i < 0)
        return list;
    const qsizetype n = tag.size();
    while (i < n) {
        while (i < n && (isSpace(tag.at(i)) || tag.at(i) == u'/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && !isSpace(tag.at(i)) && tag.at(i) != u'=' && tag.at(i) != u'>' && tag.at(i) != u'/')
            ++i;
        Attribute attribute;
        attribute.name = tag.sliced(nameStart, i - nameStart).toString().toLower();
        while (i < n && isSpace(tag.at(i)))
            ++i;
        if (i < n && tag.at(i) == u'=') {
            ++i;
            while (i < n && isSpace(tag.at(i)))
                ++i;
            if (i < n && (tag.at(i) == u'"' || tag.at(i) == u'\'')) {
                const QChar quote = tag.at(i);
                const qsizetype end = tag.indexOf(quote, i + 1);
                // Without a closing quote the value runs to the end of the tag; i then passes n,
                // which ends the loop.
                const qsizetype stop = end < 0 ? n : end;
                attribute.value = tag.sliced(i + 1, stop - i - 1).toString();
                i = stop + 1;
            } else {
                const qsizetype valueStart = i;
                // A slash does not end an unquoted value as it ends a name, so content=a/b stays
                // whole.
                while (i < n && !isSpace(tag.at(i)) && tag.at(i) != u'>')
                    ++i;
                attribute.value = tag.sliced(valueStart, i - valueStart).toString();
            }
        }
        // A value with no name before it is dropped; a ">" here is the end of the tag.
        if (attribute.name.isEmpty()) {
            if (i < n && tag.at(i) == u'>')
                break;
            ++i;
            continue;
        }
        list.append(attribute);
    }
    return list;
}

} // namespace

// page is taken by value because the steps below cut pieces out of it; the caller's string stays
// as it was.
QList<TermCounts> PageMeasurer::measure(QString page, const QStringList &entries, const MeasureProgress &progress)
{
    QList<TermCounts> counts(entries.size());
    // Scripts and style sheets are not text of the page.
    HtmlText::removeBlocks(page, u"script");
    HtmlText::removeBlocks(page, u"style");
    if (progress.yield)
        progress.yield();
    title(page, entries, counts);
    altTexts(page, entries, counts, progress);
    headings(page, entries, counts, progress);
    metaTags(page, entries, counts, progress);
    if (progress.yield)
        progress.yield();
    body(page, entries, counts, progress);
    return counts;
}

// Deals with the first title element and leaves its empty tags in place. If either tag is not
// found, nothing is counted or removed.
void PageMeasurer::title(QString &page, const QStringList &entries, QList<TermCounts> &counts)
{
    static constexpr QStringView open = u"<title>";
    static constexpr QStringView close = u"</title>";
    const qsizetype start = page.indexOf(open, 0, Qt::CaseInsensitive);
    if (start < 0)
        return;
    const qsizetype textStart = start + open.size();
    const qsizetype end = page.indexOf(close, textStart, Qt::CaseInsensitive);
    if (end < 0)
        return;
    countOver(VisibleText::ofElement(QStringView(page).sliced(textStart, end - textStart)), entries, counts,
              &TermCounts::title);
    // Removed after counting, since the view passed to countOver points into page.
    page.remove(textStart, end - textStart);
}

// Reads alt values in double quotes. The page is left unchanged, and a value without its closing
// quote ends the scan.
void PageMeasurer::altTexts(const QString &page, const QStringList &entries, QList<TermCounts> &counts,
                            const MeasureProgress &progress)
{
    Pacer pacer(progress);
    static constexpr QStringView key = u"alt=\"";
    qsizetype from = 1;
    for (;;) {
        const qsizetype at = page.indexOf(key, from, Qt::CaseInsensitive);
        if (at < 0)
            return;
        const qsizetype textStart = at + key.size();
        const qsizetype end = page.indexOf(u'"', textStart);
        if (end < 0)
            return;
        countOver(VisibleText::ofAttribute(QStringView(page).sliced(textStart, end - textStart)), entries, counts,
                  &TermCounts::alt);
        from = textStart + 1;
        pacer.tick();
    }
}

void PageMeasurer::headings(QString &page, const QStringList &entries, QList<TermCounts> &counts,
                            const MeasureProgress &progress)
{
    Pacer pacer(progress);
    // Levels run from the outside in: an h2 inside an h1 is counted with the h1 and removed with
    // its text, so the pass for level 2 no longer finds it.
    for (int level = 1; level <= 6; ++level) {
        const QString open = QStringLiteral("<h%1").arg(level);
        const QString close = QStringLiteral("</h%1>").arg(level);
        // The page without this level's heading texts, built in one pass:
        // a page of many headings costs no more than a short one.
        QString kept;
        qsizetype copied = 0;
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = page.indexOf(open, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            // "<h1>" or "<h1 class=...>", not "<h1x>".
            const qsizetype after = at + open.size();
            if (after >= page.size())
                break;
            if (page.at(after) != u'>' && !isSpace(page.at(after))) {
                from = after;
                continue;
            }
            const qsizetype tagEnd = page.indexOf(u'>', after);
            if (tagEnd < 0)
                break;
            const qsizetype textStart = tagEnd + 1;
            const qsizetype end = page.indexOf(close, textStart, Qt::CaseInsensitive);
            // A heading that is never closed ends this level's pass; its text stays in the page
            // for the later steps.
            if (end < 0)
                break;
            countOver(VisibleText::ofElement(QStringView(page).sliced(textStart, end - textStart)), entries, counts,
                      &TermCounts::headings);
            // Keeps everything up to and including the opening tag, then skips to the closing tag.
            // In <h1>Red</h1>, textStart is 4 and end is 7, so the page becomes <h1></h1>.
            kept += QStringView(page).sliced(copied, textStart - copied);
            copied = end;
            from = end;
            pacer.tick();
        }
        // copied stays 0 when no heading was cut, and the page is then left alone.
        if (copied > 0) {
            kept += QStringView(page).sliced(copied);
            page = std::move(kept);
        }
    }
}

void PageMeasurer::metaTags(QString &page, const QStringList &entries, QList<TermCounts> &counts,
                            const MeasureProgress &progress)
{
    Pacer pacer(progress);
    // The page without its META tags, built in one pass.
    QString kept;
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = page.indexOf(u"<meta", from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const qsizetype end = page.indexOf(u'>', at);
        // A tag without its ">" is no tag; the scan ends there.
        if (end < 0)
            break;
        const QStringView tag = QStringView(page).sliced(at, end + 1 - at);
        // The tag is left out of the new page before its attributes are looked at, so META tags of
        // other kinds go too. page itself changes after the loop, which keeps the view tag valid.
        kept += QStringView(page).sliced(copied, at - copied);
        copied = end + 1;
        from = end + 1;
        pacer.tick();

        QString name;
        QString content;
        bool hasContent = false;
        for (const Attribute &attribute : attributes(tag)) {
            // When an attribute is repeated, the last one wins. The value is trimmed and lowered,
            // so name=" Keywords " matches as well.
            if (attribute.name == QLatin1String("name"))
                name = attribute.value.trimmed().toLower();
            else if (attribute.name == QLatin1String("content")) {
                content = attribute.value;
                hasContent = true;
            }
        }
        if (!hasContent)
            continue;
        const QString text = VisibleText::ofAttribute(content);
        if (name == QLatin1String("keywords"))
            countOver(text, entries, counts, &TermCounts::keywords);
        else if (name == QLatin1String("description"))
            countOver(text, entries, counts, &TermCounts::description);
    }
    if (copied > 0) {
        kept += QStringView(page).sliced(copied);
        page = std::move(kept);
    }
}

// Counts whole words, unlike the other steps, which search for occurrences in text. Words are
// lowered before the comparison, so an entry must be in lower case to match.
void PageMeasurer::body(const QString &page, const QStringList &entries, QList<TermCounts> &counts,
                        const MeasureProgress &progress)
{
    QElapsedTimer sinceYield;
    sinceYield.start();
    WordFileProgress wordProgress;
    wordProgress.percent = progress.reading;
    wordProgress.yield = [&progress, &sinceYield] {
        if (progress.yield && sinceYield.elapsed() >= YIELD_EVERY_MS) {
            progress.yield();
            sinceYield.restart();
        }
    };
    const QString words = WordFileBuilder::convert(page, WordFileOptions::optimizer(), wordProgress);

    // Each word counts for the first entry that equals it; the whole term
    // of several words holds a blank or a separator and equals no word.
    QStringList sequence;
    for (const QStringView line : QStringView(words).split(QStringLiteral("\r\n"))) {
        const QString word = line.trimmed().toString().toLower();
        if (word.isEmpty())
            continue;
        sequence.append(word);
        if (const qsizetype k = entries.indexOf(word); k >= 0)
            ++counts[k].body;
    }

    // A term of several words counts where its words stand in a row.
    if (entries.size() >= 2) {
        // The last entry is the whole term and the w entries before it are its words. With a
        // single entry w would be 0 and every position would match, hence the size check.
        const qsizetype w = entries.size() - 1;
        int phrases = 0;
        // Tries each start position, so matches may overlap. With entries red, shoes and "red
        // shoes", the words red, shoes, red, shoes match at 0 and 2 and add 2 to the last entry. A
        // page with fewer than w words skips the loop.
        for (qsizetype i = 0; i + w <= sequence.size(); ++i) {
            qsizetype j = 0;
            while (j < w && sequence.at(i + j) == entries.at(j))
                ++j;
            if (j == w)
                ++phrases;
        }
        counts.last().body += phrases;
    }
}
