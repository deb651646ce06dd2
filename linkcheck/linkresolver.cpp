#include "linkcheck/linkresolver.h"

namespace {

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Browsers strip tabs and line breaks from anywhere in an address, and
// blanks from both ends.
QString cleanedValue(const QString &value)
{
    QString text = value.trimmed();
    if (text.contains(u'\t') || text.contains(u'\n') || text.contains(u'\r')) {
        text.remove(u'\t');
        text.remove(u'\n');
        text.remove(u'\r');
    }
    return text;
}

} // namespace

LinkResolver::Result LinkResolver::resolve(const QUrl &page, const QUrl &base, const QString &value)
{
    const QString text = cleanedValue(value);
    if (text.isEmpty() || text.startsWith(u'#'))
        return {Kind::SamePage, keyOf(page)};

    const QUrl written(text, QUrl::TolerantMode);
    const QString scheme = written.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return {Kind::Mail, text};
    if (!scheme.isEmpty() && !isWebScheme(scheme))
        return {Kind::Other, text};

    const QUrl &against = base.isValid() && !base.isEmpty() ? base : page;
    const QUrl address = scheme.isEmpty() ? against.resolved(written) : written;
    if (!isWebScheme(address.scheme().toLower()))
        return {Kind::Other, text};
    // An address no browser could open (a port that is no number, say) is
    // a broken link: it keeps its text, and the request for it fails.
    if (!address.isValid() || address.host().isEmpty())
        return {Kind::Web, text};
    const QString key = keyOf(address);
    if (key == keyOf(page))
        return {Kind::SamePage, key};
    return {Kind::Web, key};
}

bool LinkResolver::isInternal(const QUrl &address, const QUrl &root)
{
    const QString scheme = address.scheme().toLower();
    if (scheme != root.scheme().toLower())
        return false;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return address.host().compare(root.host(), Qt::CaseInsensitive) == 0
           && address.port(defaultPort) == root.port(defaultPort);
}

QString LinkResolver::keyOf(const QUrl &address)
{
    // "http://host" and "http://host/" are one page.
    QUrl url = address.adjusted(QUrl::RemoveFragment);
    if (url.path().isEmpty() && !url.host().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url.toString(QUrl::FullyEncoded);
}
