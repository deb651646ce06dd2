/*
 * Turns version lines into comparable values and the site setting into addresses, by text work
 * alone. A data file's body passes through firstLine() and then dataVersion(), whereas
 * programVersion() finds the line end itself and also accepts text without one.
 */
#include "updater/updatecheck.h"

#include <QRegularExpression>

namespace {

QString siteWithoutSlash(QString site)
{
    site = site.trimmed();
    while (site.endsWith(u'/'))
        site.chop(1);
    return site;
}

} // namespace

namespace UpdateCheck {

std::optional<int> dataVersion(QStringView firstLine)
{
    if (firstLine.size() <= 2)
        return std::nullopt;
    bool ok = false;
    // "SE12" leaves "12" and gives 12. Spaces around the number are dropped, but other characters
    // after it make the conversion fail.
    const int version = firstLine.mid(2).trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return version;
}

std::optional<QString> firstLine(const QString &body)
{
    const qsizetype end = body.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (end < 0)
        return std::nullopt;
    return body.left(end);
}

std::optional<QString> programVersion(const QString &text)
{
    // The line end is no part of the version: the marker and the
    // published file are both one line ended by CR LF, and the same
    // version must compare equal.
    qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (end < 0)
        end = text.size();
    if (end <= 2)
        return std::nullopt;
    // With "V.1.016" and a line end at index 7, five characters from index 2 give "1.016".
    return text.mid(2, end - 2);
}

bool isNewerProgram(const QString &published, const QString &installed)
{
    return QString::compare(published, installed, Qt::CaseSensitive) > 0;
}

QString publishedUrl(const QString &productSite, const QString &fileName)
{
    QString site = siteWithoutSlash(productSite);
    if (!site.contains(QLatin1String("://")))
        site.prepend(QStringLiteral("http://"));
    return site + QStringLiteral("/resources/") + fileName;
}

QString updatePage(const QString &productSite)
{
    QString site = siteWithoutSlash(productSite);
    const qsizetype scheme = site.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        site = site.mid(scheme + 3);
    return site + QStringLiteral("/update.html");
}

} // namespace UpdateCheck
