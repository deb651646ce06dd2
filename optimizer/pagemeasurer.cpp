#include "optimizer/pagemeasurer.h"

#include "analyzer/wordfilebuilder.h"
#include "analyzer/visibletext.h"
#include "optimizer/htmltext.h"
#include "optimizer/searchterm.h"

#include <QElapsedTimer>

namespace {

// How often the body step lets the window repaint.
constexpr qint64 YIELD_EVERY_MS = 20;

void countOver(QStringView text, const QStringList &entries, QList<TermCounts> &counts, int TermCounts::*cell)
{
    for (qsizetype k = 0; k < entries.size(); ++k)
        counts[k].*cell += SearchTerm::occurrences(text, entries.at(k));
}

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
                const qsizetype stop = end < 0 ? n : end;
                attribute.value = tag.sliced(i + 1, stop - i - 1).toString();
                i = stop + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < n && !isSpace(tag.at(i)) && tag.at(i) != u'>')
                    ++i;
                attribute.value = tag.sliced(valueStart, i - valueStart).toString();
            }
        }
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

QList<TermCounts> PageMeasurer::measure(QString page, const QStringList &entries, const MeasureProgress &progress)
{
    QList<TermCounts> counts(entries.size());
    // Scripts and style sheets are not text of the page.
    HtmlText::removeBlocks(page, u"script");
    HtmlText::removeBlocks(page, u"style");
    if (progress.yield)
        progress.yield();
    title(page, entries, counts);
    altTexts(page, entries, counts);
    headings(page, entries, counts);
    metaTags(page, entries, counts);
    if (progress.yield)
        progress.yield();
    body(page, entries, counts, progress);
    return counts;
}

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
    page.remove(textStart, end - textStart);
}

void PageMeasurer::altTexts(const QString &page, const QStringList &entries, QList<TermCounts> &counts)
{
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
    }
}

void PageMeasurer::headings(QString &page, const QStringList &entries, QList<TermCounts> &counts)
{
    for (int level = 1; level <= 6; ++level) {
        const QString open = QStringLiteral("<h%1").arg(level);
        const QString close = QStringLiteral("</h%1>").arg(level);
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
            if (end < 0)
                break;
            countOver(VisibleText::ofElement(QStringView(page).sliced(textStart, end - textStart)), entries, counts,
                      &TermCounts::headings);
            page.remove(textStart, end - textStart);
            from = textStart;
        }
    }
}

void PageMeasurer::metaTags(QString &page, const QStringList &entries, QList<TermCounts> &counts)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = page.indexOf(u"<meta", from, Qt::CaseInsensitive);
        if (at < 0)
            return;
        const qsizetype end = page.indexOf(u'>', at);
        // A tag without its ">" is no tag; the scan ends there.
        if (end < 0)
            return;
        const QString tag = page.mid(at, end + 1 - at);
        page.remove(at, end + 1 - at);
        from = at;

        QString name;
        QString content;
        bool hasContent = false;
        for (const Attribute &attribute : attributes(tag)) {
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
}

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
        const qsizetype w = entries.size() - 1;
        int phrases = 0;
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
