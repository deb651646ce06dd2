#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

// A page text being shortened step after step, without being moved at
// every step: the cuts are kept as ranges of the text as it was at the
// start, and the text is shortened once, by apply(). Positions are those of
// the text at the start; a position is kept when no cut holds it. The text
// a step sees is the kept characters in their order, so two kept stretches
// on either side of a cut stand side by side.
class CutText final
{
public:
    struct Range
    {
        qsizetype from = 0;
        qsizetype to = 0; // past the last character
    };

    explicit CutText(QString &page);
    Q_DISABLE_COPY_MOVE(CutText)

    const QString &text() const { return m_page; }
    qsizetype size() const { return m_page.size(); }

    // The first kept position at or after p (size() at the end).
    qsizetype kept(qsizetype p) const;
    // The last kept position before p, or -1.
    qsizetype keptBefore(qsizetype p) const;
    // The first kept character c at or after the position, or -1.
    qsizetype indexOf(QChar c, qsizetype from) const;
    // The kept characters of [from, to): a view of the text where no cut
    // lies in between, else the pieces joined in `joined`.
    QStringView slice(qsizetype from, qsizetype to, QString &joined) const;

    // The cuts of one step, in order, each from a kept position: merged
    // with the cuts before. Returns the ranges of the cuts as they now
    // stand (a new cut joined to the old ones beside it), one for each
    // place where kept text now meets across a cut.
    QList<Range> cut(const QList<Range> &cuts);
    // Shortens the page by every cut, in one pass; `yield` is called after
    // every few megabytes moved.
    void apply(const std::function<void()> &yield);

private:
    // The cut holding p, or nullptr.
    const Range *holding(qsizetype p) const;

    QString &m_page;
    QList<Range> m_cuts; // in order, apart from one another
};
