#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Keeps a report well-formed HTML while it is written piece by piece. The
// report's fragments come from the frame and from each tool, and several
// of them open markup that a later fragment ends by another tag: a header
// cell opens <p><font><b> and the tool ends it with </td>; the heading
// opens <p><font><b> and is never closed, so browsers carry its bold into
// every later block down to the copyright line.
//
// Accepted input: the markup the reports are made of (start and end tags
// in any case, quoted or bare attribute values, text with its markup
// characters escaped). What it does to it, as a browser would see it:
// - an end tag also closes, first, every element opened inside it that is
//   still open (</td> after <p><font><b> gives </b></font></p></td>);
// - an end tag with nothing to end in its cell, row or table is dropped;
// - a <p>, <div>, <table>, <center>, <hr> or heading that starts while a
//   paragraph is open closes that paragraph, and what is open inside it,
//   first (so the open heading ends before the date line, and its bold
//   stops there instead of running on);
// - a cell or row that starts while the previous one is open closes it.
// Start tags and text pass unchanged, so a report looks as it did.
class ReportMarkup final
{
public:
    // The piece as it is to be written; a tag cut between two pieces is
    // held back until its end arrives.
    QString take(QStringView text);
    // End tags for whatever is open inside the innermost open `name`
    // element, which stays open (nothing when none is open): the footer
    // goes into the body, not into a table a stopped run left open.
    QString closeInside(QStringView name);
    // End tags for whatever is still open, innermost first.
    QString finish();

    // Whether a piece is held back (a tag cut in two) or style content is
    // open: then the next text must come through take().
    bool holdsBack() const { return !m_pending.isEmpty() || m_rawText; }

    // The elements open now, outermost first (for tests).
    const QStringList &openElements() const { return m_open; }

private:
    struct Name
    {
        QString text; // lower case
        unsigned flags = 0;
    };
    static Name nameOf(QStringView raw);
    qsizetype innermost(unsigned sought, unsigned walls) const;
    void startTag(const Name &name, QString &out);
    void endTag(const Name &name, QString &out);
    void closeDownTo(qsizetype index, QString &out);

    QStringList m_open;
    QList<unsigned> m_openFlags; // of each open element
    QString m_pending;
    bool m_rawText = false; // inside <style> or <script>, up to its end tag
};
