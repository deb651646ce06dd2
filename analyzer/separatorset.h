#pragma once

#include <QChar>
#include <QString>

#include <bitset>

// The characters that break a page's text into words. The sets are given
// as codes of the Windows-1252 code page, the page's characters as Unicode
// (pages are decoded once, see TextCodec::decodePage), so a code stands for
// its Windows-1252 character: 150 is the en dash U+2013, 160 the
// no-break space. The letters of a code's other case break words too, as
// a comparison without regard to case finds them: 255 (ÿ) beside 159 (Ÿ).
//
// Whitespace always breaks words: the tab is a break in every set, and the
// line breaks are a break inside a section, so words that a page's source
// puts on two lines are never run together into one.
class SeparatorSet final
{
public:
    // The body text's set for the Analyzer's word list: 34-38, 40-47,
    // 58-63, 91-96, 123-139, 141-155, 157-162, 164-187, the blank and the
    // tab. The apostrophe (39), Œ (140), œ (156) and £ (163) stay in words.
    static SeparatorSet analyzerBody();
    // The Analyzer's body set with 39, 140 and 156 added: the Optimizer's
    // word list and the sections of a page (title, headings, ...) break
    // words at the apostrophe and at Œ and œ as well. CR and LF are in it
    // too, for text that is not split into lines first.
    static SeparatorSet strict();

    bool contains(QChar c) const { return m_bits.test(c.unicode()); }

    // Adds the Windows-1252 character of each code, and its other case when
    // that is a Windows-1252 character too (ÿ for Ÿ, not Greek Mu for µ).
    void addCodes(int first, int last);
    void add(QChar c);

private:
    SeparatorSet() = default;

    // One bit per UTF-16 code unit: a lookup without branches for the
    // twenty-odd million characters of a large page.
    std::bitset<0x10000> m_bits;
};
