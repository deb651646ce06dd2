#pragma once

#include <QString>
#include <QUrl>

// Turns the value of a link or an image, as a page writes it, into the
// address it names: standard URL resolution (RFC 3986) against the page's
// address or its base address, as a browser resolves it. "../" goes to the
// parent folder, "//host/x" keeps the page's scheme, "?q" replaces the
// query, and a value that carries its own scheme is never glued onto a
// path. The fragment is dropped: "a.html#top" and "a.html" are one page.
class LinkResolver final
{
public:
    enum class Kind {
        Web,      // an http or https address: checked
        Mail,     // a mailto: address: shown, never requested
        SamePage, // "", "#x" or the page itself: not a link to another page
        Other,    // javascript:, tel:, data:, ftp: and the like: not checked
    };

    struct Result
    {
        Kind kind = Kind::Other;
        // The address without its fragment, percent-encoded; for Mail the
        // value as written.
        QString url;
    };

    // page: the address the page was fetched from; base: its base address
    // (already resolved against the page), or an empty QUrl.
    static Result resolve(const QUrl &page, const QUrl &base, const QString &value);

    // True when address has the scheme, the host and the port of root, so
    // "http://example.com.evil.org/" is not inside "http://example.com".
    static bool isInternal(const QUrl &address, const QUrl &root);

    // The address a request and a tree key use: fragment dropped, encoded.
    static QString keyOf(const QUrl &address);
};
