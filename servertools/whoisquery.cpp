/*
 * Prepares a typed name for a whois server or a registrar's page. A caller strips the prefixes,
 * checks the result with nameProblem() and only then builds the query line, which does no checking
 * of its own. The functions keep no state.
 */
#include "servertools/whoisquery.h"

#include <QUrl>

namespace {

// No host name is longer than 253 characters; a little room is left for
// the queries some servers take with a flag in front.
constexpr int MAX_NAME = 255;

QString afterFirst(const QString &text, QLatin1String prefix)
{
    const qsizetype at = text.indexOf(prefix, 0, Qt::CaseInsensitive);
    return at < 0 ? text : text.mid(at + prefix.size());
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control
        || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

} // namespace

namespace WhoisQuery {

QString stripPrefixes(const QString &name)
{
    return afterFirst(afterFirst(name, QLatin1String("http://")), QLatin1String("www."));
}

QString nameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Please enter the domain name you wish to check.");
    for (QChar c : name) {
        if (isControl(c))
            return QStringLiteral("The domain name may not contain line breaks or other control characters.");
    }
    if (name.size() > MAX_NAME)
        return QStringLiteral("The domain name is too long: a domain name has at most %1 characters.")
            .arg(MAX_NAME);
    return {};
}

QByteArray query(const QString &name)
{
    QByteArray line;
    // An ASCII name skips the conversion, so a query with a flag and a space in front goes out as
    // typed.
    if (isAscii(name))
        line = name.toLatin1();
    else
        line = QUrl::toAce(name);
    // toAce() gives an empty result for a name it cannot convert; the UTF-8 bytes are then sent
    // instead of a bare line end.
    if (line.isEmpty())
        line = name.toUtf8();
    return line + "\r\n";
}

// A name such as "a&b" is appended as "a%26b".
QString registrarAddress(const QString &page, const QString &name)
{
    return page + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

} // namespace WhoisQuery
