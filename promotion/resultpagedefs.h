#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// One engine's values of the result-page definitions (Resources/pos.dat):
// how to build its search URL, recognise a page without results, count the
// results on a page and ask for the next page, and, for the Page optimizer,
// how to pick the result links out of a page. Texts start empty, numbers 0.
struct ResultPageDef
{
    // First result page; "####" stands for the term. From "Singlephrase:"
    // for a one-word term, from "Multiplephrase:" for several words.
    QString SearchUrl;
    QString NoResultsText;
    // A further result page: "####" the term, "****" the first result wanted.
    QString FurtherUrl;
    // Occurs once per result; the others replace it for terms of several
    // words and on further pages, when set.
    QString ResultMarker;
    QString MultiResultMarker;
    QString FurtherResultMarker;
    // Added to the results counted so far to give the "****" number.
    int StartAddend = 0;
    int PositionCorrection = 0;
    int MultiPositionCorrection = 0;
    // The Page optimizer's link markers, sides ("a": the link follows the
    // marker) and end texts, for one-word (1) and several-word (2) terms.
    QString LinkMarker1;
    QString LinkSide1;
    QString LinkMarker2;
    QString LinkSide2;
    QString LinkEnd1;
    QString LinkEnd2;
};

// The reader of the result-page definitions. The file is read whole for
// every reading; inside the engine's block each key line replaces the field
// it names, so the caller's record keeps what the block does not set.
//
// Accepted input: line 1 is the data version and carries no meaning here.
// A block opens at a line holding "engine=" followed by the engine's whole
// name and nothing more but blanks (the key in any case; the name must
// also stand there in its exact case, or the line opens and closes the
// block at once), and ends at the next line holding "engine=" that does
// not name the engine so: another engine's opening line, "P17" for "P1"
// or "Gamma Two" for "Gamma" too. Keys are found anywhere in a line,
// capitals not counting, but each value is cut from the start of the line,
// so a key stands at the start of its line; lines without a key are
// ignored. "POS+" and "MultiPOS+" lines lose every occurrence of their key
// (with its capitals) and read the rest as a whole number; a number that
// does not convert leaves its field alone.
class ResultPageDefs final
{
public:
    // Which keys a reader takes: the position analysis does not read the
    // Page optimizer's link keys, the Page optimizer not the paging keys.
    enum class Reader { Position, Optimizer };

    struct Hooks
    {
        // Called on the block's opening line.
        std::function<void()> blockOpened;
        // Asked after every line; true ends the reading at once.
        std::function<bool()> stop;
    };

    struct Result
    {
        bool fileRead = false;   // false: the file could not be read
        bool blockFound = false; // the engine's block was met
        bool stopped = false;    // the stop hook ended the reading
        QString error;           // why the file could not be read
    };

    static Result read(const QString &path, const QString &engine, bool severalWords, ResultPageDef &def,
                       Reader reader = Reader::Position, const Hooks &hooks = {});
    // The same over lines already read (the first is the data version).
    static Result readLines(const QStringList &lines, const QString &engine, bool severalWords, ResultPageDef &def,
                            Reader reader = Reader::Position, const Hooks &hooks = {});
};
