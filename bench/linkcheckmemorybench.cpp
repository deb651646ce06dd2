// The link checker's memory on a site of large pages full of links: a
// start page linking 24 pages of about 30 MB, each with about 1.2 million
// links (a few thousand addresses written over and over), served by a
// loopback server in a process of its own. The crawl runs to depth 1 as
// the tab runs it (8 connections, 8 to one host, page limit 32 MB) and the
// program prints its time and its peak memory.
//
//   build/bench/linkcheckmemorybench [pages=24] [megabytes=30]

#include "bench/benchsupport.h"
#include "linkcheck/linkcrawl.h"
#include "linkcheck/linktree.h"

#include <sys/resource.h>

#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

namespace {

const char *SITE_SERVER = R"(
import http.server, sys
port, pages, megabytes = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
index = ('<title>Big</title>' + ''.join('<a href="p%02d.html">p%02d</a>\n' % (i, i) for i in range(pages))).encode()
links = []
size = 0
i = 0
while size < megabytes * 1024 * 1024:
    line = '<a href="x%04d.html">x</a>\n' % (i % 5000) if i % 2 else '<a href="p%02d.html">p</a>\n' % (i % pages)
    links.append(line)
    size += len(line)
    i += 1
page = ('<title>Page</title>' + ''.join(links)).encode()
class Site(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def do_GET(self):
        body = index if self.path in ('/', '/index.html') else page
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
print(len(page), i, flush=True)
http.server.ThreadingHTTPServer(('127.0.0.1', port), Site).serve_forever()
)";

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? QByteArray(argv[1]).toInt() : 24;
    const int megabytes = argc > 2 ? QByteArray(argv[2]).toInt() : 30;

    const quint16 port = BenchSupport::freePort();
    QProcess server;
    server.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(SITE_SERVER),
                                             QString::number(port), QString::number(pages),
                                             QString::number(megabytes)});
    if (!server.waitForStarted() || !server.waitForReadyRead(120000) || !BenchSupport::waitForPort(port)) {
        std::fprintf(stderr, "the site server did not start\n");
        return 1;
    }
    const QByteArray made = server.readAllStandardOutput().trimmed();

    LinkTree tree;
    LinkCrawl crawl(tree);
    LinkCrawl::Settings settings;
    settings.startUrl = QStringLiteral("http://127.0.0.1:%1/index.html").arg(port);
    settings.depth = 1;
    settings.connections = 8;
    settings.connectionsPerHost = 8;
    settings.request.pageLimit = 32 * 1024 * 1024;
    settings.request.stallTimeout = 60;

    const long before = peakKilobytes();
    QElapsedTimer clock;
    clock.start();
    LinkCrawl::End end = LinkCrawl::End::Stopped;
    QObject::connect(&crawl, &LinkCrawl::finished, &app, [&](LinkCrawl::End e) {
        end = e;
        app.quit();
    });
    crawl.start(settings);
    app.exec();
    const qint64 ms = clock.elapsed();

    int ok = 0;
    for (int i = 1; i <= tree.count(); ++i)
        ok += tree.node(i).image == QLatin1String("ok");
    std::printf("pages of %s bytes and links: end %d in %lld ms, %d nodes, %d pages ok, %d queued at depth 2\n",
                made.constData(), int(end), ms, tree.count(), ok, int(crawl.levelList(2).size()));
    std::printf("peak memory %.1f MB (%.1f MB before the crawl)\n", peakKilobytes() / 1024.0, before / 1024.0);
    server.kill();
    server.waitForFinished();
    return 0;
}
