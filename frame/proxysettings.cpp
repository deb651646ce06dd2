/*
 * Loads and stores the proxy values as text and turns them into the state of the HTTP control.
 * Nothing is checked on load or save. apply() reads the store itself and converts the port before
 * it calls either setter, so no half-changed proxy can result.
 */
#include "frame/proxysettings.h"

#include "platform/appsettings.h"

namespace {

const QString APPLICATION = QStringLiteral("TRK");
const QString SECTION = QStringLiteral("Settings");
const QString USE_PROXY = QStringLiteral("UseProxy");
const QString PROXY_SERVER = QStringLiteral("ProxyServer");
const QString PROXY_PORT = QStringLiteral("ProxyPort");

} // namespace

ProxySettings ProxySettings::read(const AppSettings &store)
{
    ProxySettings s;
    s.useProxy = store.GetSetting(APPLICATION, SECTION, USE_PROXY);
    s.server = store.GetSetting(APPLICATION, SECTION, PROXY_SERVER);
    s.port = store.GetSetting(APPLICATION, SECTION, PROXY_PORT);
    return s;
}

bool ProxySettings::write(AppSettings &store) const
{
    // Each save stands before the && so that it runs even after an earlier one failed; with ok
    // first, the short circuit would skip the remaining values.
    bool ok = store.SaveSetting(APPLICATION, SECTION, USE_PROXY, useProxy);
    ok = store.SaveSetting(APPLICATION, SECTION, PROXY_SERVER, server) && ok;
    ok = store.SaveSetting(APPLICATION, SECTION, PROXY_PORT, port) && ok;
    return ok;
}

bool ProxySettings::isValidPort(const QString &text)
{
    // toInt() reports through ok whether the whole text converted, so "80a" and an empty text
    // fail, while " 8080 " passes once trimmed.
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

HttpError ProxySettings::apply(HttpControl &http, const AppSettings &store)
{
    const ProxySettings s = read(store);
    if (!s.enabled()) {
        http.setProxyPort(0);
        http.setProxyServer(QString());
        return {};
    }
    bool ok = false;
    const int port = s.port.trimmed().toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return {13, QStringLiteral("Type mismatch: the proxy port \"%1\" of the Proxy Settings is not a whole number "
                                   "from 1 to 65535. Correct it under Proxy on the main menu.")
                        .arg(s.port)};
    http.setProxyPort(port);
    http.setProxyServer(s.server);
    return {};
}
