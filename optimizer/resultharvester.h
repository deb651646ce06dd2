#pragma once

#include <QString>
#include <QStringList>

struct ResultPageDef;

// Picks the result links out of an engine's first result page, as the
// engine's block of the result-page definitions describes them: a marker
// that stands once near each result link, whether the link follows it
// ("a") or precedes it, and the text that ends the link.
//
// Accepted input: any page. Script blocks are dropped first. At most five
// links are taken, each an absolute http or https address after its
// character references are decoded; a candidate that is no such address is
// passed over. A missing end text, or a marker without an address on its
// side, ends the harvest with what was found.
class ResultHarvester final
{
public:
    static constexpr int MaximumResults = 5;

    // What the page yields besides its links.
    enum class Tail {
        None,
        NoResults,     // the no-results text, or a marker without a link
        MarkerMissing, // no marker at all: the page's layout has changed
    };

    struct Harvest
    {
        QStringList urls;
        Tail tail = Tail::None;
    };

    // severalWords: the term box holds a blank, so the second set of
    // markers applies.
    static Harvest harvest(QString page, const ResultPageDef &def, bool severalWords);

    // The address as requested: a trailing line feed gone, then each of the
    // word list's separator characters tested once, in the order of their
    // codes, and taken away when it ends the address (so "/" goes, and a
    // "." before it stays).
    static QString requestUrl(const QString &url);

    // An absolute http or https address with a host.
    static bool isWebAddress(const QString &url);
};
