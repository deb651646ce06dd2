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
            // What is requested is an http or https address, or one that
            // cannot be opened at all (and fails as a broken link).
            if (resolved.url.isEmpty()
                || (address.isValid() && address.scheme() != QLatin1String("http")
                    && address.scheme() != QLatin1String("https")))
                __builtin_trap();
            LinkResolver::isInternal(address, root);
            LinkResolver::keyOf(address);
        }
    }
    return 0;
}
