#include "analyzer/wordtable.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QLocale>

namespace {

// "zero" is not among them: the list names the words that stand for a
// number in running text.
const char *const NUMBER_WORDS[] = {
    "one",     "two",     "three",   "four",     "five",     "six",       "seven",   "eight",
    "nine",    "ten",     "eleven",  "twelve",   "thirteen", "fourteen",  "fifteen", "sixteen",
    "seventeen", "eighteen", "nineteen", "twenty", "thirty", "forty",   "fifty",   "sixty",
    "seventy", "eighty",  "ninety",  "hundred",  "thousand", "million",   "billion", "trillion",
};

bool isNumberWord(const QString &word)
{
    return std::any_of(std::begin(NUMBER_WORDS), std::end(NUMBER_WORDS),
                       [&word](const char *n) { return word == QLatin1String(n); });
}

} // namespace

int WordTable::customColumn(const QString &heading)
{
    const qsizetype i = m_customHeadings.indexOf(heading);
    if (i >= 0)
        return FirstCustom + int(i);
    m_customHeadings.append(heading);
    return FirstCustom + int(m_customHeadings.size()) - 1;
}

void WordTable::clearRows()
{
    m_rows.clear();
    m_index.clear();
    m_bodyTotal = 0;
}

void WordTable::count(const QString &word, int column)
{
    auto it = m_index.constFind(word);
    qsizetype at;
    if (it == m_index.cend()) {
        at = m_rows.size();
        m_rows.append(Row{word, QList<int>(columnCount(), 0), {}});
        m_index.insert(word, at);
    } else {
        at = *it;
    }
    QList<int> &counts = m_rows[at].counts;
    if (counts.size() <= column)
        counts.resize(columnCount(), 0);
    ++counts[column];
}

void WordTable::countBody(const QString &word)
{
    count(word, Body);
    ++m_bodyTotal;
}

void WordTable::addBody(const QString &word, int times)
{
    auto it = m_index.constFind(word);
    qsizetype at;
    if (it == m_index.cend()) {
        at = m_rows.size();
        m_rows.append(Row{word, QList<int>(columnCount(), 0), {}});
        m_index.insert(word, at);
    } else {
        at = *it;
    }
    QList<int> &counts = m_rows[at].counts;
    if (counts.isEmpty())
        counts.resize(columnCount(), 0);
    counts[Body] += times;
    m_bodyTotal += times;
}

const WordTable::Row *WordTable::find(const QString &word) const
{
    const auto it = m_index.constFind(word);
    return it == m_index.cend() ? nullptr : &m_rows.at(*it);
}

int WordTable::cell(const QString &word, int column) const
{
    const Row *row = find(word);
    return row && column < row->counts.size() ? row->counts.at(column) : 0;
}

int WordTable::removeWords(const QStringList &words)
{
    int removed = 0;
    for (const QString &word : words) {
        if (m_index.remove(word))
            ++removed;
    }
    if (removed == 0)
        return 0;
    // One pass over the rows for the whole list, not one per entry.
    m_rows.removeIf([this](const Row &row) { return !m_index.contains(row.word); });
    reindex();
    return removed;
}

bool WordTable::isNumber(const QString &word)
{
    // The locale's conversion also takes "inf" and "nan"; a number has a
    // digit.
    if (!std::any_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); }))
        return false;
    bool ok = false;
    QLocale().toDouble(word, &ok);
    return ok;
}

int WordTable::removeNumbers()
{
    const qsizetype before = m_rows.size();
    m_rows.removeIf([](const Row &row) { return isNumberWord(row.word) || isNumber(row.word); });
    const int removed = int(before - m_rows.size());
    if (removed)
        reindex();
    return removed;
}

namespace {

QString shareWithPoint(int count, int total, const QString &point)
{
    if (total <= 0 || count <= 0)
        return {};
    QString text = QString::number(double(count) * 100.0 / double(total), 'f', 4);
    while (text.endsWith(u'0'))
        text.chop(1);
    // The decimal point stays when no digit follows it.
    text.replace(text.lastIndexOf(u'.'), 1, point);
    return text;
}

} // namespace

QString WordTable::shareText(int count, int total)
{
    return shareWithPoint(count, total, QLocale().decimalPoint());
}

void WordTable::computeShares()
{
    // The locale asked once for the whole table, not once a row; and a
    // share is a matter of the count alone, so each count is written once
    // (most words of a page come once or twice).
    const QString point = QLocale().decimalPoint();
    QHash<int, QString> written;
    for (Row &row : m_rows) {
        const int count = row.counts.value(Body);
        auto it = written.constFind(count);
        if (it == written.cend())
            it = written.insert(count, shareWithPoint(count, m_bodyTotal, point));
        row.share = *it;
    }
}

void WordTable::sortByBody()
{
    // The counts sorted with their places, then the rows moved once each
    // into their new order, instead of being moved about by the sort.
    std::vector<std::pair<int, qsizetype>> order;
    order.reserve(size_t(m_rows.size()));
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        order.emplace_back(m_rows.at(i).counts.value(Body), i);
    // Body count descending; rows of equal count keep their order.
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QList<Row> sorted;
    sorted.reserve(m_rows.size());
    for (const auto &[count, at] : order)
        sorted.append(std::move(m_rows[at]));
    m_rows = std::move(sorted);
    // The same words: only their places change.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_index[m_rows.at(i).word] = i;
}

void WordTable::reserve(qsizetype rows)
{
    m_rows.reserve(rows);
    m_index.reserve(rows);
}

void WordTable::reindex()
{
    m_index.clear();
    m_index.reserve(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows.at(i).word, i);
}
