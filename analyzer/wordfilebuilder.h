#pragma once

#include "analyzer/analyzererror.h"
#include "analyzer/separatorset.h"

#include <QString>

#include <functional>
#include <memory>

namespace wordfile_detail {
class Converter;
}

// How one variant of the word-list conversion differs from the other: the
// characters that break words, and how often the progress shows.
struct WordFileOptions
{
    SeparatorSet separators = SeparatorSet::analyzerBody();
    // The Analyzer leaves out the percentages that are multiples of ten;
    // the Optimizer shows every one.
    bool showMultiplesOfTen = false;

    static WordFileOptions analyzer() { return {SeparatorSet::analyzerBody(), false}; }
    static WordFileOptions optimizer() { return {SeparatorSet::strict(), true}; }
};

// The conversion goes through the copy a piece at a time; after each
// piece it shows how much of the copy it has read, in bytes (characters
// for convert()), whatever the line ends, and lets the window repaint.
struct WordFileProgress
{
    // A new percentage (0 to 100) to show; called only when it changes.
    std::function<void(int percent)> percent;
    // Lets the window repaint; called once per piece.
    std::function<void()> yield;
    // True when the work is to end now (its owner stopped); build() then
    // ends with analysisStopped().
    std::function<bool()> stopped;
    // The size of convert()'s pieces, in characters (build() reads a
    // quarter megabyte at a time).
    qsizetype every = 64 * 1024;
};

// Turns a plain-text copy of a page into its WordFile: one candidate word
// per line, markup dropped, every separator a word break.
//
// Accepted input: any text. A line of the copy ends at CR or CR LF; a lone
// LF stays inside its line and breaks words there. "<" opens markup up to
// the next ">", across lines; an unclosed "<" hides the rest of the copy.
// The content of <style> and <script> is code and dropped with the tags.
// Character references are read as the characters they stand for (see
// HtmlEntities), which then break words or stay in them as the page's own
// characters would: "&#39;" is an apostrophe, "&gt;" a separator and never
// markup, "&amp;nbsp;" the text "&nbsp;".
// Each run of breaks becomes ceil(marks / 4) line breaks, where a blank
// (after every two adjacent blanks have become one) or a separator counts
// two marks and a "!" or an LF one: one or two breaks in a row give one
// line break, more leave empty lines, which readers skip. A line with no
// word writes nothing; a line that begins or ends with a break leaves an
// empty line there.
class WordFileBuilder final
{
public:
    // The copy's path with its extension replaced by "TXT".
    static QString wordFilePath(const QString &copyPath);

    // The WordFile's text for the copy's text, every line ended by CR LF.
    static QString convert(QStringView copy, const WordFileOptions &options, const WordFileProgress &progress = {});

    // Reads the copy (UTF-8, or Windows-1252 when it is not valid UTF-8)
    // and writes its WordFile beside it as UTF-8, replacing any old one.
    // The copy is left as it is; the caller reads the WordFile and deletes
    // it.
    static AnalyzerError build(const QString &copyPath, const WordFileOptions &options,
                               const WordFileProgress &progress = {});

    // count * 100 / total rounded to the nearest whole number, a half to
    // the even one.
    static int percent(qint64 count, qint64 total);
};

// The conversion of a text in memory, fed a stretch at a time, for the
// words of its WordFile: the WordFile's text is handed on as its words are
// finished, whole lines each time (empty lines may come out otherwise than
// in the WordFile; its words, in their order, never do), and only the
// unfinished word is kept. A conversion may begin at any point of a copy:
// atWordBreak() says whether the stretches before that point left nothing
// open that the next one would continue, and so whether the words of the
// two conversions together are those of one.
class WordFileConverter final
{
public:
    explicit WordFileConverter(const WordFileOptions &options);
    ~WordFileConverter();
    Q_DISABLE_COPY_MOVE(WordFileConverter)

    // Converts the text; `last` when nothing follows it. A late "&" of a
    // text that is not the last waits for feedAfterHeld() or finish().
    void feed(QStringView text, bool last, const std::function<void(QStringView lines)> &lines);
    void feedAfterHeld(QStringView text, bool last, const std::function<void(QStringView lines)> &lines);
    bool atWordBreak() const;
    // Ends the last line.
    void finish(const std::function<void(QStringView lines)> &lines);

private:
    SeparatorSet m_separators;
    std::unique_ptr<wordfile_detail::Converter> m_converter;
    QString m_held;
};
