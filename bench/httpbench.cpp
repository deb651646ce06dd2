// Fetches a large body from a loopback server through the HTTP control and,
// in the same run, with the curl command line, and prints both wall times
// and how much the control's peak memory grew. The server is Python's
// http.server over a temporary folder, so both clients face the same peer.
//
//   build/bench/httpbench [megabytes=64] [rounds=9]

#include "platform/httpcontrol.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

namespace {

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool waitForPort(quint16 port)
{
    for (int i = 0; i < 100; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100))
            return true;
        QThread::msleep(50);
    }
    return false;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 64;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 9;

    QTemporaryDir dir;
    {
        QFile body(dir.filePath(QStringLiteral("body.bin")));
        if (!body.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, 'x');
        for (int i = 0; i < megabytes; ++i) {
            block[0] = char('a' + i % 26);
            body.write(block);
        }
    }
    const quint16 port = freePort();
    QProcess server;
    server.setProgram(QStringLiteral("python3"));
    server.setArguments({QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port),
                         QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), dir.path()});
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.start();
    if (!waitForPort(port)) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/body.bin").arg(port);
    const qint64 expected = qint64(megabytes) * 1024 * 1024;

    // The two clients take turns, so a busy moment of the machine falls
    // on both alike.
    QList<double> curlTimes;
    QList<double> controlTimes;
    long grewKb = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const int rc = QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                                                  QStringLiteral("/dev/null"), url});
        curlTimes << timer.nsecsElapsed() / 1e6;
        if (rc != 0) {
            std::fprintf(stderr, "curl failed (%d)\n", rc);
            return 1;
        }

        const long before = peakKilobytes();
        HttpControl http;
        qint64 received = 0;
        QObject::connect(&http, &HttpControl::DataArrived, &http,
                         [&](qint64, const QByteArray &chunk) { received += chunk.size(); });
        http.setURL(url);
        timer.restart();
        const HttpError error = http.setAction(HttpControl::ActionGet);
        controlTimes << timer.nsecsElapsed() / 1e6;
        grewKb = std::max(grewKb, peakKilobytes() - before);
        if (error || received != expected) {
            std::fprintf(stderr, "the control failed: %d %s (%lld bytes)\n", error.number,
                         qPrintable(error.description), static_cast<long long>(received));
            return 1;
        }
    }
    const long growth = grewKb;

    server.terminate();
    server.waitForFinished(2000);

    const double curlMs = median(curlTimes);
    const double controlMs = median(controlTimes);
    std::printf("body             %d MB, %d rounds (medians)\n", megabytes, rounds);
    for (int i = 0; i < rounds; ++i)
        std::printf("  round %d: curl %.1f ms, control %.1f ms\n", i + 1, curlTimes[i], controlTimes[i]);
    std::printf("curl             %8.1f ms\n", curlMs);
    std::printf("HTTP control     %8.1f ms  (%.2fx curl; target <= 1.25x)\n", controlMs, controlMs / curlMs);
    std::printf("peak memory grew %8ld kB during the control's rounds (body %lld kB)\n", growth,
                static_cast<long long>(expected / 1024));
    return 0;
}
