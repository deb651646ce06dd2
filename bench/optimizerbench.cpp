// The Optimizer's Compare run against slow pages, beside curl fetching the
// same pages in parallel. A small threaded python3 server on loopback
// answers every request after the same delay: five engines, each listing
// five pages of its own. The run (no window, the user's page a local file)
// asks the five engines, probes and fetches the 25 pages and writes its
// report; `curl -Z --parallel-immediate --parallel-max 25` fetches the 5
// result pages and the 25 pages. They take turns, timed by the same clock
// (the run from its start to its finished(), curl as a whole process);
// prints every round, the medians and the ratio run ÷ curl, and fails when
// a run measured fewer pages than it should or wrote another report.
//
//   build/bench/optimizerbench [rounds=5] [delay ms=400]

#include "optimizer/optimizerrun.h"
#include "platform/textfile.h"
#include "promotion/positionflags.h"
#include "bench/benchsupport.h"
#include "tests/support/testtoolcontext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int ENGINES = 5;
constexpr int PAGES = 5;

const char *const SERVER = R"PY(
import sys, time
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler

port, delay = int(sys.argv[1]), float(sys.argv[2]) / 1000.0

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        time.sleep(delay)
        path = self.path.split("?")[0]
        if path.startswith("/engine"):
            n = path[len("/engine"):]
            body = "<html><body><ol>\n" + "".join(
                '<li><a href="http://127.0.0.1:%d/site%s_%d.html">result</a>\n' % (port, n, k)
                for k in range(1, 6)) + "</ol></body></html>"
        else:
            body = ("<html><head><title>Widgets at %s</title>"
                    '<meta name="keywords" content="widgets, gadgets"></head><body>'
                    "<h1>Our widgets</h1><p>%s</p><img src=w.png alt=\"a widget\"></body></html>"
                    % (path, "widgets and gadgets for everyone " * 300))
        data = body.encode()
        try:
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except OSError:
            pass  # a probe that has its first byte goes at once

class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def handle_error(self, request, address):
        pass

Server(("127.0.0.1", port), Handler).serve_forever()
)PY";

struct Bench
{
    TestToolContext tc;
    PositionFlags flags;
    OptimizerRun run{tc.context, flags};
    quint16 port = 0;
    QString ownPage;

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

    bool prepare(const QString &folder)
    {
        for (const char *flag : {"showDate", "showTime", "UseLargePic", "UseSmallPic"})
            tc.env.registry.saveSetting(QString::fromLatin1(flag), QStringLiteral("0"));
        QString definitions = QStringLiteral("PD1\r\n");
        for (int n = 1; n <= ENGINES; ++n) {
            definitions += QStringLiteral("engine=Engine %1\r\nSinglephrase:%2?q=####\r\n"
                                          "optlookfor1: \"<li>\"\r\noptlookforwhere1: \"a\"\r\nend1: \"\"\"\r\n")
                               .arg(n)
                               .arg(url(QStringLiteral("/engine%1").arg(n)));
        }
        ownPage = folder + QStringLiteral("/mine.html");
        return TextFile::writeText(tc.env.resource(QStringLiteral("pos.dat")), definitions)
               && TextFile::writeBytes(ownPage, "<html><title>Our widgets</title><p>widgets, widgets</p></html>");
    }

    // One run; its time in ms, -1 when it did not finish as it should.
    double once(QByteArray *report)
    {
        OptimizerRun::Input input;
        for (int n = 1; n <= ENGINES; ++n)
            input.engines.append({QStringLiteral("Engine %1").arg(n), true});
        input.termBox = QStringLiteral("widgets");
        input.pageLocation = ownPage;
        QEventLoop loop;
        const QMetaObject::Connection done
            = QObject::connect(&run, &OptimizerRun::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QElapsedTimer timer;
        timer.start();
        if (!run.start(input))
            return -1;
        loop.exec();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        QObject::disconnect(done);
        int measured = 0;
        for (const ResultRow &row : run.rows())
            measured += row.kind == ResultRow::Kind::Result && row.counts.body > 0 ? 1 : 0;
        QFile file(tc.env.resource(QStringLiteral("tmp_analysis.html")));
        *report = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (run.outcome() != OptimizerRun::Outcome::Finished || measured != ENGINES * PAGES) {
            std::fprintf(stderr, "run ended %d with %d pages measured\n", int(run.outcome()), measured);
            return -1;
        }
        return ms;
    }

    double curl()
    {
        // --parallel-immediate: new connections at once, rather than
        // waiting to see whether the first one can carry them all (curl's
        // fastest way over HTTP/1.1; without it the same pages take half
        // as long again).
        QStringList args{QStringLiteral("-s"), QStringLiteral("-Z"), QStringLiteral("--parallel-immediate"),
                         QStringLiteral("--parallel-max"), QStringLiteral("25")};
        for (int n = 1; n <= ENGINES; ++n)
            args << QStringLiteral("-o") << QStringLiteral("/dev/null") << url(QStringLiteral("/engine%1?q=widgets").arg(n));
        for (int n = 1; n <= ENGINES; ++n) {
            for (int k = 1; k <= PAGES; ++k)
                args << QStringLiteral("-o") << QStringLiteral("/dev/null") << url(QStringLiteral("/site%1_%2.html").arg(n).arg(k));
        }
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral("curl"), args);
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            return -1;
        return double(timer.nsecsElapsed()) / 1e6;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const int delay = argc > 2 ? qMax(0, atoi(argv[2])) : 400;

    QTemporaryDir folder;
    const QString script = folder.path() + QStringLiteral("/server.py");
    if (!folder.isValid() || !TextFile::writeBytes(script, SERVER))
        return 1;
    Bench bench;
    bench.port = BenchSupport::freePort();
    QProcess server;
    server.start(QStringLiteral("python3"), {script, QString::number(bench.port), QString::number(delay)});
    if (!server.waitForStarted() || !BenchSupport::waitForPort(bench.port) || !bench.prepare(folder.path())) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }

    QList<double> runs;
    QList<double> curls;
    QByteArray firstReport;
    bool same = true;
    for (int r = 0; r < rounds; ++r) {
        QByteArray report;
        const double a = bench.once(&report);
        const double b = bench.curl();
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "round %d failed\n", r + 1);
            return 1;
        }
        if (r == 0)
            firstReport = report;
        same = same && report == firstReport;
        runs << a;
        curls << b;
        std::printf("round %d: run %.0f ms, curl -Z %.0f ms\n", r + 1, a, b);
        std::fflush(stdout);
    }
    server.kill();
    server.waitForFinished();
    const double run = BenchSupport::median(runs);
    const double curl = BenchSupport::median(curls);
    std::printf("%d engines x %d pages, %d ms a request: run %.0f ms, curl -Z %.0f ms (medians of %d), "
                "ratio %.2f; reports %s\n",
                ENGINES, PAGES, delay, run, curl, rounds, curl > 0 ? run / curl : 0.0,
                same ? "identical" : "DIFFER");
    return same ? 0 : 1;
}
