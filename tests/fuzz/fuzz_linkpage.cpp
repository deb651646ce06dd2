/*
 * Scans the decoded input for links and images, then resolves each value against a fixed page
 * address and the base the page declares. Results of the Web kind must carry a usable address,
 * which then goes through the internal test and the key.
 */
#include "linkcheck/linkresolver.h"
#include "linkcheck/pagescanner.h"
#include "tests/fuzz/fuzzinput.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = TextCodec::decodePage(FuzzInput::bytes(data, size));
    const PageLinks links = PageScanner::scan(html);
    const QUrl page(QStringLiteral("http://127.0.0.1:8088/library/functions.html"));
    const QUrl base = links.baseHref.isEmpty() ? page : page.resolved(QUrl(links.baseHref));
    const QUrl root(QStringLiteral("http://127.0.0.1:8088/"));
    for (const QStringList *values : {&links.links, &links.images}) {
        for (const QString &value : *values) {
            const LinkResolver::Result resolved = LinkResolver::resolve(page, base, value);
            if (resolved.kind != LinkResolver::Kind::Web)
                continue;
            const QUrl address(resolved.url);
            // Nothing but http and https is ever requested; an address that
            // cannot be opened keeps its text and fails as a broken link.
            const QString scheme = address.scheme();
            // An empty scheme passes, but an empty url traps.
            if (resolved.url.isEmpty()
                || (!scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https")))
                __builtin_trap();
            LinkResolver::isInternal(address, root);
            LinkResolver::keyOf(address);
        }
    }
    return 0;
}
