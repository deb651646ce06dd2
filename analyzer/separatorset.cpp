/*
 * Builds each set as bits indexed by UTF-16 code unit, decoding ranges of Windows-1252 codes to
 * characters and setting each with its other case, the strict set extending the body set.
 */
#include "analyzer/separatorset.h"

#include "platform/textcodec.h"

namespace {

bool isWindows1252Character(QChar c)
{
    // An encoding of "?" is taken to mean that the code page lacks the character, so the question
    // mark itself has to be accepted before that test.
    return c == u'?' || TextCodec::encodeWindows1252(QStringView(&c, 1)) != "?";
}

} // namespace

void SeparatorSet::add(QChar c)
{
    m_bits.set(c.unicode());
    // Only a single-character partner counts: "ß" upper-cases to "SS".
    for (const QString &partner : {QString(c).toLower(), QString(c).toUpper()}) {
        if (partner.size() == 1 && isWindows1252Character(partner.at(0)))
            m_bits.set(partner.at(0).unicode());
    }
}

void SeparatorSet::addCodes(int first, int last)
{
    for (int code = first; code <= last; ++code) {
        const char byte = char(code);
        add(TextCodec::decodeWindows1252(QByteArrayView(&byte, 1)).at(0));
    }
}

SeparatorSet SeparatorSet::analyzerBody()
{
    SeparatorSet set;
    set.add(u' ');
    set.add(u'\t');
    set.addCodes(34, 38);
    set.addCodes(40, 47);
    set.addCodes(58, 63);
    set.addCodes(91, 96);
    set.addCodes(123, 139);
    set.addCodes(141, 155);
    set.addCodes(157, 162);
    set.addCodes(164, 187);
    return set;
}

SeparatorSet SeparatorSet::strict()
{
    SeparatorSet set = analyzerBody();
    set.addCodes(39, 39);
    // Œ and œ are each other's case, so either of these two codes sets both bits.
    set.addCodes(140, 140);
    set.addCodes(156, 156);
    set.add(u'\r');
    set.add(u'\n');
    return set;
}
