/*
 * Turns a typed term into the entries to count, and counts one entry in a text; hasWord() judges a
 * term by what entries() makes of it.
 */
#include "optimizer/searchterm.h"

#include "analyzer/separatorset.h"

QStringList SearchTerm::entries(const QString &term)
{
    // The word list's separators, which hold the blank but not "!".
    const SeparatorSet separators = SeparatorSet::strict();
    QString spaced = term;
    for (QChar &c : spaced) {
        if (separators.contains(c))
            c = u' ';
    }
    QStringList list = spaced.simplified().split(u' ');
    // "red  car" gives "red", "car" and "red  car": the last entry keeps its inner blanks.
    if (list.size() >= 2)
        list.append(term.trimmed());
    return list;
}

bool SearchTerm::hasWord(const QString &term)
{
    for (const QString &entry : entries(term)) {
        if (!entry.isEmpty())
            return true;
    }
    return false;
}

int SearchTerm::occurrences(QStringView text, QStringView entry)
{
    if (entry.isEmpty())
        return int(text.size());
    int count = 0;
    qsizetype from = 0;
    while ((from = text.indexOf(entry, from, Qt::CaseInsensitive)) >= 0) {
        ++count;
        // Stepping by the entry's length instead would miss overlapping matches.
        ++from;
    }
    return count;
}
