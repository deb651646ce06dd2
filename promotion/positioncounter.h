#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The counting of one result page of the position analysis, and the small
// conversions around it. A position is the number of result markers that
// stand before the user's URL, over every page fetched for the engine, plus
// the engine's correction; a marker occurs once per result.
class PositionCounter final
{
public:
    // Deeper searches are refused by the depth box.
    static constexpr int MaximumDepth = 200;

    // The term as searched: surrounding blanks removed, every inner blank
    // made "+". It has several words when it holds a "+", so a "+" typed by
    // the user counts as a word break too.
    static QString searchedTerm(const QString &term);
    static bool severalWords(const QString &searchedTerm);
    // The term as it goes into a search URL: the words of the searched term
    // percent-encoded (UTF-8), joined by "+" where the blanks were.
    static QString encodedTerm(const QString &term);
    // A template with every "####" made the encoded term and, for a further
    // page, every "****" the number of the first result wanted.
    static QString searchUrl(const QString &templateUrl, const QString &term,
                             std::optional<int> startNumber = std::nullopt);

    // The depth box as a whole number: a fraction rounds to the nearest, a
    // half to the even one; nothing for an empty text, a text that is no
    // number, and numbers beyond -32768..32767.
    static std::optional<int> depthNumber(const QString &text);

    // Occurrences of the marker, capitals not counting, from the text's
    // second character on; overlapping ones count (each search starts one
    // character after the last hit). An empty marker counts nothing.
    // a + b + c held to the range of int: counts from a page and numbers
    // from the definitions file never wrap round.
    static int saturatedSum(int a, int b, int c);
    static int countMarker(QStringView text, QStringView marker);

    enum class Verdict {
        Position,      // found: resultCount is the position
        NoResults,     // the engine's no-results text is on the page
        Inconsistent,  // found, but no result marker stands before it
        ChangedLayout, // a first page with neither the URL nor any marker
        NotFound,      // the depth was reached without the URL
        EndOfResults,  // a further page added no result: the engine has no more
        NextPage,      // ask for the next page, starting after resultCount results
    };

    struct Page
    {
        QString text;
        QString url;           // looked for exactly as typed, capitals counting
        QString marker;        // the result marker in use on this page
        QString noResultsText; // empty: never taken for found
        int correction = 0;    // added to a position found
        int resultCount = 0;   // results counted on the engine's earlier pages
        std::optional<int> depth; // nothing: any count reaches it
    };

    struct Outcome
    {
        Verdict verdict = Verdict::ChangedLayout;
        int resultCount = 0; // after this page (and the correction when found)
    };

    static Outcome countPage(const Page &page);
};
