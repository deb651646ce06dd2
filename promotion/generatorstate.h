#pragma once

#include "promotion/pageencoding.h"

#include <QString>
#include <QStringList>

// What the Generator, its copy editor, the META wizard and the copy builder
// share for the whole run of the program. One object, held by the Generator
// tab and lent to the wizard; empty at start.
//
// The copy lists are indexed by the tab strip's tab index: tab 0 is
// "Original" (its text is pageText), tab i from 1 shows copyTexts[i - 1].
struct GeneratorState
{
    // The page that Browse loaded, as the "Original" tab holds it: the line
    // "<!-- original file -->", CR LF, then the page with CR LF line ends.
    QString pageText;
    // How the page's bytes were read, so the saved copies are written the
    // same way and keep the charset the page declares.
    PageEncoding pageEncoding;
    // The content of the page's last description META tag; kept from an
    // earlier page when the next one has none.
    QString originalDescription;
    // One copy per engine of the last generation, in step order.
    QStringList copyTexts;
    // The texts the META wizard collected, one element per finished step.
    QStringList copyDescriptions;
    QStringList copyKeywords;
    // Where tab i was last saved; empty when it was not. Kept until the
    // next Browse, across generations.
    QStringList copyFilePaths;

    // The text that tab tabIndex shows; empty for a tab without a copy.
    QString tabText(int tabIndex) const;
    void setTabText(int tabIndex, const QString &text);
    // Makes room for tabCount records, keeping those there.
    void reserveFilePaths(int tabCount);
    void recordSave(int tabIndex, const QString &path);
};
