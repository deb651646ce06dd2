// An endless page against the page limit: a loopback server (Python, in a
// process of its own) sends a body without end; the HTTP control fetches
// it into a buffer as a tool does, under the limit given, and the program
// prints how long it took to stop, how much it kept and how far the peak
// memory grew, beside the limit.
//
//   build/bench/pagelimitbench [limit-megabytes=32] [rounds=5]

#include "bench/benchsupport.h"
#include "platform/httpcontrol.h"
#include "tests/support/taskwait.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

using BenchSupport::freePort;
using BenchSupport::waitForPort;

const char *ENDLESS_SERVER = R"(
import http.server, sys
class Endless(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.end_headers()
        piece = b'<p>' + b'endless words ' * 4000 + b'</p>\n'
        try:
            while True:
                self.wfile.write(piece)
        except (BrokenPipeError, ConnectionResetError):
            pass
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), Endless).serve_forever()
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
    const qint64 limit = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 32) * 1024 * 1024;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;

    const quint16 port = freePort();
    QProcess server;
    server.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(ENDLESS_SERVER), QString::number(port)});
    if (!server.waitForStarted() || !waitForPort(port)) {
        std::fprintf(stderr, "the endless server did not start\n");
        return 1;
    }

    const long before = peakKilobytes();
    QList<qint64> times;
    for (int round = 0; round < rounds; ++round) {
        HttpControl http;
        http.setPageLimit(limit);
        QByteArray page;
        QObject::connect(&http, &HttpControl::DataArrived, [&page](qint64, const QByteArray &chunk) { page += chunk; });
        http.setURL(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QElapsedTimer clock;
        clock.start();
        const HttpError error = awaitTask(http.perform(HttpControl::ActionGet))
                                    .value_or(HttpError{HttpControl::ErrInterrupted, QStringLiteral("no end")});
        times << clock.elapsed();
        std::printf("round %d: error %d after %lld ms, kept %.1f MB\n", round + 1, error.number,
                    static_cast<long long>(times.last()), page.size() / 1048576.0);
    }
    std::sort(times.begin(), times.end());
    const double grown = (peakKilobytes() - before) / 1024.0;
    std::printf("limit %.0f MB: median %lld ms to stop; peak memory grew %.1f MB (%.2f x the limit)\n",
                limit / 1048576.0, static_cast<long long>(times.at(times.size() / 2)), grown,
                grown / (limit / 1048576.0));
    server.kill();
    server.waitForFinished();
    return 0;
}
