// One GET through the HTTP control as a process of its own, the body
// counted and dropped, so that httpbench can time it as a whole process
// beside the curl command line.
//
//   build/bench/httpfetch url
//
// Prints the bytes received and how far the peak memory grew during the
// transfer, in kilobytes.

#include <sys/resource.h>

#include <cstdio>

#include <QCoreApplication>

#include "platform/httpcontrol.h"
#include "tests/support/taskwait.h"

namespace {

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
    if (argc < 2) {
        std::fprintf(stderr, "usage: httpfetch url [file]\n");
        return 2;
    }
    HttpControl http;
    qint64 received = 0;
    QObject::connect(&http, &HttpControl::DataArrived, &http,
                     [&](qint64, const QByteArray &chunk) { received += chunk.size(); });
    // The bench sends bodies larger than a page may be.
    http.setPageLimit(0);
    http.setURL(QString::fromLocal8Bit(argv[1]));
    // With a file, the body goes there as a download does (written whole).
    if (argc > 2) {
        http.setLocalFile(QString::fromLocal8Bit(argv[2]));
        QObject::connect(&http, &HttpControl::DataArrived, &http, [&](qint64 soFar, const QByteArray &) { received = soFar; });
    }
    const long before = peakKilobytes();
    const HttpError error = awaitTask(http.perform(HttpControl::ActionGet))
                                    .value_or(HttpError{HttpControl::ErrInterrupted, QStringLiteral("no end")});
    if (error) {
        std::fprintf(stderr, "the control failed: %d %s\n", error.number, qPrintable(error.description));
        return 1;
    }
    std::printf("bytes %lld peak-growth-kB %ld\n", static_cast<long long>(received), peakKilobytes() - before);
    return 0;
}
