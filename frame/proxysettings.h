#pragma once

#include "platform/httpcontrol.h"

#include <QString>

class AppSettings;

// Whether the program's HTTP requests go through a proxy, kept in the
// AppSettings store under "TRK", "Settings" and read afresh for every
// request, so a change applies from the next request on.
struct ProxySettings
{
    QString useProxy; // "1" = on; anything else, missing included, is off
    QString server;
    QString port;

    bool enabled() const { return useProxy == QLatin1String("1"); }

    static ProxySettings read(const AppSettings &store);
    // False when the store could not be written.
    bool write(AppSettings &store) const;

    // The recipe of every request: with the proxy on, the port as a whole
    // number and the server; with it off, no proxy at all. A port that is
    // not a whole number fails as a text that is no number fails to convert
    // (13, "Type mismatch", with a description that names the setting and
    // its value) and leaves the control untouched.
    static HttpError apply(HttpControl &http, const AppSettings &store);

    // What the dialog takes as a port: a whole number from 1 to 65535.
    static bool isValidPort(const QString &text);
};
