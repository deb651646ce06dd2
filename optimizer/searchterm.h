#pragma once

#include <QString>
#include <QStringList>

// The forms of the user's search term that a Compare run works with.
class SearchTerm final
{
public:
    // The term's entries: its words (split at blanks and at the word list's
    // separators, "!" excepted), and for a term of two words or more the
    // whole term, trimmed, as the last entry. A term of separators alone
    // gives one empty entry.
    static QStringList entries(const QString &term);
    // Whether the term holds a word to look for: blanks and separators
    // alone give none (and would count every character as a match).
    static bool hasWord(const QString &term);

    // How often entry occurs in text, capitals not counting; occurrences
    // may overlap and need not be whole words ("aa" twice in "aaa", "art"
    // in "party"). An empty entry occurs at every character.
    static int occurrences(QStringView text, QStringView entry);
};
