#pragma once

#include "analyzer/cuttext.h"

#include <QList>
#include <QStringList>

// Where each of a few tags and markers stands in a CutText, without regard
// to letter case: found once for the whole text, on several threads, and
// carried from cut to cut, so that the section steps search the page
// once, not once per tag and step. The needles are ASCII.
class TagPlaces final
{
public:
    struct Place
    {
        qsizetype start = -1; // -1: none
        qsizetype stop = -1;  // past the last character (which may stand across cuts)
    };

    TagPlaces(const CutText &text, const QStringList &needles);
    Q_DISABLE_COPY_MOVE(TagPlaces)

    // The first place of the needle (one of those given) at or after the
    // position.
    Place find(QStringView needle, qsizetype from) const;

    // After CutText::cut(cuts) returned the seams: the places a cut went
    // through are gone, and those that the kept text now makes across a
    // seam are added.
    void cut(const QList<CutText::Range> &cuts, const QList<CutText::Range> &seams);

    // Whether the needle stands at the position of a text, any case.
    static bool standsAt(QStringView text, qsizetype at, QStringView needle);

private:
    const CutText &m_text;
    QStringList m_needles;
    QList<QList<Place>> m_places; // one list per needle, in order
};
