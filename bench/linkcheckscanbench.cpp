// The link checker's page scanner on pages made of one piece over and
// over (tags and quotes that never close, end tags that never come, plain
// links), at growing sizes: the time of each should grow with the size,
// not with its square.
//
//   build/bench/linkcheckscanbench [largest-megabytes=4]

#include "linkcheck/pagescanner.h"

#include <cstdio>

#include <QElapsedTimer>
#include <QString>

int main(int argc, char *argv[])
{
    const int largest = argc > 1 ? QByteArray(argv[1]).toInt() : 4;
    const struct
    {
        const char *name;
        QString prefix;
        QString piece;
    } shapes[] = {
        {"<a <a <a", QString(), QStringLiteral("<a ")},
        {"unclosed quote", QStringLiteral("<a href=\"x"), QStringLiteral("<a href=y.html>")},
        {"pairs of quotes", QString(), QStringLiteral("<a x=\"")},
        {"<title> without end", QString(), QStringLiteral("<title>")},
        {"<script> without end", QString(), QStringLiteral("<script>")},
        {"other end tags in a script", QStringLiteral("<script>"), QStringLiteral("</x")},
        {"<!x without >", QString(), QStringLiteral("<!x")},
        {"plain links", QString(), QStringLiteral("<a href=\"page.html\">p</a>\n")},
    };
    std::printf("%-28s", "shape \\ size");
    for (int kb = 128; kb <= largest * 1024; kb *= 2)
        std::printf("%10d KB", kb);
    std::printf("\n");
    for (const auto &shape : shapes) {
        std::printf("%-28s", shape.name);
        for (int kb = 128; kb <= largest * 1024; kb *= 2) {
            const QString html = shape.prefix + shape.piece.repeated(kb * 1024 / shape.piece.size());
            QElapsedTimer clock;
            clock.start();
            const PageLinks page = PageScanner::scan(html);
            std::printf("%10.1f ms", clock.nsecsElapsed() / 1e6);
            (void)page;
        }
        std::printf("\n");
    }
    return 0;
}
