// The link checker's crawl on a real site, in a process of its own, so it
// is timed as the peers are (whole process, wall time and peak memory by
// the caller). Prints the pages and links checked and every broken link.
//
//   linkcheckbench URL [depth] [connections] [per host] [all]
//
// As the tab does by default: depth 5, 8 connections, all 8 may go to one
// host. "all" checks external links too; the default is internal only.

#include "linkcheck/linkcrawl.h"
#include "linkcheck/linktree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: linkcheckbench URL [depth] [connections] [per host] [all]\n");
        return 2;
    }
    LinkTree tree;
    LinkCrawl crawl(tree);
    LinkCrawl::Settings settings;
    settings.startUrl = args.at(1);
    settings.depth = args.size() > 2 ? args.at(2).toInt() : 5;
    settings.connections = args.size() > 3 ? args.at(3).toInt() : 8;
    settings.connectionsPerHost = args.size() > 4 ? args.at(4).toInt() : 8;
    settings.internalOnly = !(args.size() > 5 && args.at(5) == QLatin1String("all"));
    settings.request.userAgent = QStringLiteral("Mozilla/4.0 (compatible; MSIE 4.01; Windows 98; DURO008)");
    settings.request.pageLimit = 32 * 1024 * 1024;

    QElapsedTimer timer;
    timer.start();
    LinkCrawl::End end = LinkCrawl::End::Stopped;
    QObject::connect(&crawl, &LinkCrawl::finished, &app, [&](LinkCrawl::End e) {
        end = e;
        app.quit();
    });
    crawl.start(settings);
    app.exec();
    const qint64 ms = timer.elapsed();

    int pages = 0;
    int images = 0;
    QStringList broken;
    for (int i = 1; i <= tree.count(); ++i) {
        const LinkNode &node = tree.node(i);
        if (node.key.startsWith(QLatin1String("FILE:")) && node.image != QLatin1String("warning"))
            ++pages;
        if (node.image == QLatin1String("img") || (!node.key.startsWith(QLatin1String("FILE:")) && i > 1
                                                   && node.image == QLatin1String("error")))
            ++images;
        if (node.image == QLatin1String("error"))
            broken << node.key.mid(node.key.startsWith(QLatin1String("FILE:")) ? 5 : 0) + QStringLiteral(" (")
                          + node.reason + QStringLiteral(") on ") + tree.node(node.parent).key;
    }
    broken.sort();
    QTextStream out(stdout);
    out << "end " << int(end) << " in " << ms << " ms: " << tree.count() << " nodes, " << pages
        << " pages checked, " << images << " images checked, " << crawl.requestsSent() << " requests, "
        << broken.size() << " broken\n";
    for (const QString &line : broken)
        out << "BROKEN " << line << '\n';
    return 0;
}
