// Fetches a large body from a loopback server through the HTTP control and,
// in the same run, with the curl command line, and prints both wall times,
// their ratio and how much the control's peak memory grew. Both clients
// are whole processes started and timed the same way (httpfetch is the
// control in a process of its own), taking turns. The server is Python's
// http.server over a temporary folder, so both face the same peer.
//
// With "file", both write the body to a file on disk and the time ends
// when it is there: `curl -o FILE && sync FILE` against the control's
// LocalFile (which syncs before it puts the file in place).
//
//   build/bench/httpbench [megabytes=64] [rounds=9] [file]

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

#include "bench/benchsupport.h"

namespace {

using BenchSupport::freePort;
using BenchSupport::waitForPort;
using BenchSupport::median;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 64;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 9;
    const bool toFile = argc > 3 && QByteArray(argv[3]) == "file";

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

    const QString fetch = QCoreApplication::applicationDirPath() + QStringLiteral("/httpfetch");
    // Runs one client and returns its wall time, or -1 when it failed.
    const auto timed = [](const QString &program, const QStringList &arguments, QByteArray *output) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return -1.0;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (output)
            *output = process.readAllStandardOutput();
        return ms;
    };

    // The two clients take turns, so a busy moment of the machine falls
    // on both alike.
    QList<double> curlTimes;
    QList<double> controlTimes;
    long grewKb = 0;
    for (int i = 0; i < rounds; ++i) {
        const QString target = dir.filePath(QStringLiteral("out.bin"));
        const double curlMs = toFile
            ? timed(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("curl -s -o \"$1\" \"$2\" && sync \"$1\""),
                                           QStringLiteral("sh"), target, url}, nullptr)
            : timed(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), url},
                    nullptr);
        QFile::remove(target);
        if (curlMs < 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        curlTimes << curlMs;

        QByteArray output;
        const double controlMs = timed(fetch, toFile ? QStringList{url, target} : QStringList{url}, &output);
        QFile::remove(target);
        // "bytes N peak-growth-kB K"
        const QList<QByteArray> fields = output.simplified().split(' ');
        if (controlMs < 0 || fields.size() < 4 || fields.at(1).toLongLong() != expected) {
            std::fprintf(stderr, "the control failed: %s\n", output.constData());
            return 1;
        }
        controlTimes << controlMs;
        grewKb = std::max(grewKb, fields.at(3).toLong());
    }
    const long growth = grewKb;

    server.terminate();
    server.waitForFinished(2000);

    const double curlMs = median(curlTimes);
    const double controlMs = median(controlTimes);
    std::printf("body             %d MB %s, %d rounds (medians)\n", megabytes, toFile ? "to a file" : "in memory", rounds);
    for (int i = 0; i < rounds; ++i)
        std::printf("  round %d: curl %.1f ms, control %.1f ms\n", i + 1, curlTimes[i], controlTimes[i]);
    std::printf("curl             %8.1f ms\n", curlMs);
    std::printf("HTTP control     %8.1f ms  (ratio control/curl %.2f; target <= 1.25)\n", controlMs, controlMs / curlMs);
    std::printf("peak memory grew %8ld kB during the control's transfers (body %lld kB)\n", growth,
                static_cast<long long>(expected / 1024));
    return 0;
}
