/*
 * Maps tab numbers to the original page and its copies, and ignores a text meant for a tab without
 * a copy.
 */
#include "promotion/generatorstate.h"

QString GeneratorState::tabText(int tabIndex) const
{
    if (tabIndex == 0)
        return pageText;
    return copyTexts.value(tabIndex - 1);
}

void GeneratorState::setTabText(int tabIndex, const QString &text)
{
    if (tabIndex == 0) {
        pageText = text;
        return;
    }
    if (tabIndex < 1 || tabIndex > copyTexts.size())
        return;
    copyTexts[tabIndex - 1] = text;
}

void GeneratorState::reserveFilePaths(int tabCount)
{
    // Grows the list only, so paths recorded for tabs since removed stay.
    while (copyFilePaths.size() < tabCount)
        copyFilePaths.append(QString());
}

void GeneratorState::recordSave(int tabIndex, const QString &path)
{
    if (tabIndex < 0)
        return;
    reserveFilePaths(tabIndex + 1);
    copyFilePaths[tabIndex] = path;
}
