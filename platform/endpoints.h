#pragma once

#include "platform/settingsstore.h"

#include <QString>

// The outside addresses that the program talks to or links to (product web
// site, mail relay, mailboxes, whois server, registrar pages, the anonymous
// FTP password, web links) and the network time limits. They ship in
// Resources/endpoints.ini; the user's copy in the Resources folder wins,
// and a key it lacks (a newer release added it) comes from the shipped file.
class Endpoints final
{
public:
    Endpoints(const QString &userFile, const QString &shippedFile);

    // Empty when neither file has the key. Sections: "Endpoints", "Links",
    // "Network".
    QString value(const QString &section, const QString &key) const;
    QString endpoint(const QString &key) const { return value(QStringLiteral("Endpoints"), key); }
    int number(const QString &section, const QString &key, int fallback) const;

    // The HTTP control's limits, in seconds.
    int connectTimeout() const { return number(QStringLiteral("Network"), QStringLiteral("ConnectTimeout"), 30); }
    int stallTimeout() const { return number(QStringLiteral("Network"), QStringLiteral("StallTimeout"), 60); }
    // The most one request may take, in seconds: "RequestTimeLimitSeconds",
    // 120 when unset or not a positive number.
    int requestTimeLimit() const
    {
        const int seconds = number(QStringLiteral("Network"), QStringLiteral("RequestTimeLimitSeconds"), 120);
        return seconds > 0 ? seconds : 120;
    }
    // The most body one request may bring, in bytes: "PageLimitMB"
    // megabytes, 32 when unset or not a positive number.
    qint64 pageLimit() const
    {
        return qint64(number(QStringLiteral("Network"), QStringLiteral("PageLimitMB"), 32)) * 1024 * 1024;
    }

private:
    SettingsStore m_user;
    SettingsStore m_shipped;
};
