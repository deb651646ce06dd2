/*
 * Keeps its own snapshot of a WordTable's rows and headings and answers the view's requests from
 * it. show() widens the headings when the table has gained custom columns, then swaps in the rows;
 * data() gets a cell's text from text(), which finds the count through countColumn(). sort()
 * rearranges only this model's list, so the WordTable's order and index stay as they were. Every
 * change sits between the signals that tell attached views about it.
 */
#include "analyzer/wordtablemodel.h"

#include <algorithm>

#include <QLocale>

namespace {

// The order matches WordTable::Column with the word and the share fitted in; countColumn() and
// show() rely on these eight being 2 + FirstCustom.
const char *const HEADINGS[] = {"Word", "Body", "%", "Title", "Keywords", "Description", "Headings", "ALT"};

// The display columns before the section counts: the word, the body count
// and its share.
constexpr int WORD = 0;
constexpr int BODY = 1;
constexpr int SHARE = 2;

// The count column a display column shows.
int countColumn(int column)
{
    // Body stands left of the share and is mapped by itself; later columns shift by two, so
    // display column 3 gives 1 (Title) and 8 gives 6 (FirstCustom). WORD and SHARE have no count
    // column, and callers deal with them first.
    return column == BODY ? WordTable::Body : column - 2;
}

} // namespace

WordTableModel::WordTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    for (const char *h : HEADINGS)
        m_headings << QLatin1String(h);
}

void WordTableModel::show(const WordTable &table)
{
    const int columns = 2 + table.columnCount();
    // With one custom heading, columns is 2 + 7 = 9 against 8 headings, so column 8 is inserted
    // and takes custom entry 8 - 2 - 6 = 0.
    if (m_headings.size() < columns) {
        // columnCount() reads m_headings, so the list may grow only between the begin and end
        // calls.
        beginInsertColumns({}, int(m_headings.size()), columns - 1);
        const QStringList &custom = table.customHeadings();
        for (int c = int(m_headings.size()); c < columns; ++c)
            m_headings << custom.at(c - 2 - WordTable::FirstCustom);
        endInsertColumns();
    }
    beginResetModel();
    m_rows = table.rows();
    endResetModel();
}

void WordTableModel::clearRows()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int WordTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, hence zero under a valid parent.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int WordTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headings.size());
}

QString WordTableModel::text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_headings.size())
        return {};
    const WordTable::Row &r = m_rows.at(row);
    if (column == WORD)
        return r.word;
    if (column == SHARE)
        return r.share;
    // A row's counts can be shorter than the headings when a custom column came later; value()
    // gives 0 past the end, which shows as empty.
    const int n = r.counts.value(countColumn(column));
    return n ? QString::number(n) : QString();
}

QVariant WordTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && index.column() != WORD)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

QVariant WordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headings.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_headings.at(section);
    // The custom columns' headings are centred like their counts.
    if (role == Qt::TextAlignmentRole && section >= 2 + WordTable::FirstCustom)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

void WordTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_headings.size())
        return;
    // Announced before any row moves, so that views can save their persistent indexes for the
    // remapping below.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each row's key once: the word, or the cell as a number (-1 for an
    // empty one; the share as the locale reads what is shown).
    struct Keyed
    {
        double value;
        qsizetype row;
    };
    QList<Keyed> keys;
    keys.reserve(m_rows.size());
    const QLocale locale;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        double value = -1.0;
        if (column == SHARE) {
            bool ok = false;
            const double v = m_rows.at(i).share.isEmpty() ? -1.0 : locale.toDouble(m_rows.at(i).share, &ok);
            value = ok ? v : -1.0;
        } else if (column != WORD) {
            const int n = m_rows.at(i).counts.value(countColumn(column));
            value = n ? double(n) : -1.0;
        }
        keys.append({value, i});
    }
    const auto less = [this, column](const Keyed &a, const Keyed &b) {
        if (column == WORD)
            return m_rows.at(a.row).word < m_rows.at(b.row).word;
        return a.value < b.value;
    };
    // Descending swaps the arguments instead of reversing the result, which would also reverse
    // rows of equal value.
    if (order == Qt::AscendingOrder)
        std::stable_sort(keys.begin(), keys.end(), less);
    else
        std::stable_sort(keys.begin(), keys.end(), [&less](const Keyed &a, const Keyed &b) { return less(b, a); });
    QList<WordTable::Row> sorted;
    sorted.reserve(m_rows.size());
    QList<int> moved(m_rows.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        sorted.append(m_rows.at(keys.at(i).row));
        // Maps old row to new: values 3, empty, 5 sorted ascending put old row 1 first, so moved
        // becomes 1, 0, 2.
        moved[keys.at(i).row] = int(i);
    }
    m_rows = std::move(sorted);
    // The current row and the selection go with their words.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after << this->index(moved.at(index.row()), index.column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
