#pragma once

#include <QString>
#include <QStringView>

// HTML's character references, read as a browser reads them, so that a
// page's "&gt;", "&#39;" or "&#x2014;" count as the character the reader
// sees and not as the words "gt", "39" or "x2014".
//
// Accepted input: any text. "&#" with decimal digits, "&#x" (or "&#X")
// with hexadecimal digits, an optional ";" after them; "&" with a name of
// the standard's list and its ";", or one of the legacy names without it
// ("&amp", "&nbsp"). Code 0, surrogates and values past U+10FFFF read as
// U+FFFD; 128 to 159 read as their Windows-1252 characters, as browsers
// do. Anything else (a lone "&", an unknown name, "&#;") is no reference:
// the "&" stays as it stands. A reference is decoded once: "&amp;nbsp;"
// reads "&nbsp;".
namespace HtmlEntities {

// Where the reference stands: inside an attribute value a legacy name
// without ";" followed by a letter, a digit or "=" is text ("?a=1&copy=2").
enum class Context { Text, Attribute };

// A named reference is at most this long, "&" and ";" included; a text
// read in pieces keeps this much back before a late "&".
constexpr qsizetype LONGEST = 40;

struct Decoded
{
    qsizetype length = 0; // characters of the reference; 0 when there is none
    char16_t units[4] = {};
    int unitCount = 0;
};

// The reference that starts at text[at] (an "&").
Decoded decode(QStringView text, qsizetype at, Context context = Context::Text);

// The text with every reference decoded.
QString decodeAll(QStringView text, Context context = Context::Text);

} // namespace HtmlEntities
