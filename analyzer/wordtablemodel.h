#pragma once

#include "analyzer/wordtable.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The word table as the tab's list shows it: "Word", "Body", "%", the
// section columns and the custom ones, one row per word. It is filled at
// once with the rows of a finished count (the rows are shared, not
// copied), so that a table of a hundred thousand words shows without the
// window waiting on it: the view asks only for the rows on screen.
//
// Counts of zero are empty cells; counts and shares are centred. sort()
// orders as numbers (an empty cell below every number), the words as
// text; rows that compare equal keep their order.
class WordTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit WordTableModel(QObject *parent = nullptr);

    // The rows of the table, and its custom columns (which stay from one
    // analysis to the next: columns are added, never taken away).
    void show(const WordTable &table);
    void clearRows();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // A cell's text as shown.
    QString text(int row, int column) const;

private:
    QStringList m_headings;
    QList<WordTable::Row> m_rows;
};
