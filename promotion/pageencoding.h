#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How the bytes of a user's page became text, so that a copy of the page
// goes back to bytes the same way: a copy saved as UTF-8 under a page's
// iso-8859-1 declaration would show every accented letter wrongly.
//
// Reading follows the program's page rule: the charset the page declares,
// else UTF-8 when valid, else Windows-1252. A page that declares UTF-8 but
// is not valid UTF-8, and a charset Qt does not know, are read as
// Windows-1252, which gives every byte back unchanged when written again.
class PageEncoding final
{
public:
    enum class Kind { Utf8, Windows1252, Named };

    // The page's text; encoding (when given) receives how it was read.
    static QString decode(QByteArrayView bytes, PageEncoding *encoding = nullptr);

    // The text as bytes of this encoding. A character that the page's
    // charset cannot hold is written as a numeric character reference.
    QByteArray encode(const QString &text) const;

    Kind kind() const { return m_kind; }
    QByteArray charset() const { return m_charset; }
    bool byteOrderMark() const { return m_bom; }

private:
    Kind m_kind = Kind::Utf8;
    QByteArray m_charset; // for Named
    bool m_bom = false;
};
