// Uploads and downloads a large file and lists a folder of 10,000 files
// through the FTP control and, in the same run and taking turns, with the
// curl and lftp command lines, all against the same vsftpd on loopback,
// plain and with explicit TLS. Every client runs as a process of its own
// under /usr/bin/time (this program runs itself in client mode for the
// control), so all are timed alike, whole process, and their peak memory
// is measured alike. Downloads are written to a real file. Prints medians
// and the ratio to the better peer (above 1: the control is faster).
//
//   build/bench/ftpbench [megabytes=512] [rounds=5]     (as root: vsftpd)

#include "bench/benchsupport.h"
#include "platform/ftpcontrol.h"
#include "tests/support/testftpserver.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

using BenchSupport::median;

struct Run
{
    double seconds = 0;
    long kilobytes = 0;
    bool ok = false;
};

// A call of the control run to its end in the bench's own event loop.
FtpError ended(Task<FtpError> call)
{
    QEventLoop loop;
    call.start([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    if (!call.isDone())
        loop.exec();
    return call.result();
}

// The control as a client program: ftpbench --client get|put|list PORT TLS REMOTE LOCAL
int clientMain(const QStringList &args)
{
    const QString what = args.value(0);
    const QString host = QStringLiteral("127.0.0.1:") + args.value(1);
    const bool tls = args.value(2) == QLatin1String("tls");
    const QString remote = args.value(3);
    const QString local = args.value(4);
    FtpControl ftp;
    ftp.setCertificateQuestion([](const FtpCertificateQuestion &) { return true; });
    ftp.setTimeout(60000);
    if (FtpError e = ended(ftp.Login(host, QStringLiteral("anonymous"), QStringLiteral("bench@example.com")))) {
        std::fprintf(stderr, "login: %d %s\n", e.number, qPrintable(e.description));
        return 1;
    }
    if (ftp.Secure() != tls) {
        std::fprintf(stderr, "TLS expected %d, got %d\n", tls, ftp.Secure());
        return 1;
    }
    FtpError e;
    if (what == QLatin1String("get")) {
        e = ended(ftp.Retrieve(remote, local));
    } else if (what == QLatin1String("put")) {
        e = ended(ftp.Store(remote, local));
    } else {
        e = ended(ftp.setCurrentDirectory(remote));
        if (!e)
            e = ended(ftp.List());
        if (!e && ftp.Listing().Entries.size() < 10000) {
            std::fprintf(stderr, "listing: %lld entries\n", qlonglong(ftp.Listing().Entries.size()));
            return 1;
        }
    }
    if (e) {
        std::fprintf(stderr, "%s: %d %s\n", qPrintable(what), e.number, qPrintable(e.description));
        return 1;
    }
    // The measured transfer is over; how the session closes is not timed.
    std::ignore = ended(ftp.Logoff());
    return 0;
}

Run timed(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/time"));
    process.setArguments(QStringList{QStringLiteral("-f"), QStringLiteral("TIME %e %M"), program} + arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start();
    process.waitForFinished(-1);
    Run run;
    run.seconds = clock.nsecsElapsed() / 1e9;
    const QList<QByteArray> lines = process.readAllStandardError().trimmed().split('\n');
    const QList<QByteArray> last = lines.last().split(' ');
    if (last.size() == 3 && last[0] == "TIME")
        run.kilobytes = last[2].toLong();
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!run.ok)
        std::fprintf(stderr, "  %s failed: %s\n", qPrintable(program), lines.join(" | ").constData());
    return run;
}

struct Row
{
    explicit Row(QString rowName)
        : name(std::move(rowName))
    {
    }

    QString name;
    QList<double> seconds[3];
    long kilobytes[3] = {0, 0, 0};
    bool failed[3] = {false, false, false};
};

const char *CLIENTS[3] = {"control", "curl", "lftp"};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--client"))
        return clientMain(args.mid(1));

    const qint64 megabytes = args.value(0, QStringLiteral("512")).toLongLong();
    const int rounds = args.value(1, QStringLiteral("5")).toInt();
    if (!TestFtpServer::vsftpdAvailable()) {
        std::fprintf(stderr, "vsftpd needs root and /usr/sbin/vsftpd\n");
        return 1;
    }
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("source.bin"));
    {
        // Random bytes: nothing on the way can make them smaller.
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        QRandomGenerator generator(7);
        for (qint64 i = 0; i < megabytes; ++i) {
            generator.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            file.write(chunk);
        }
    }
    const qint64 bytes = megabytes << 20;
    const QString self = QCoreApplication::applicationFilePath();
    QList<Row> rows;

    for (const bool tls : {false, true}) {
        TestFtpServer::Options options;
        options.tls = tls;
        TestFtpServer server(TestFtpServer::Kind::Vsftpd, options);
        if (!server.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(server.errorString()));
            return 1;
        }
        const QString port = QString::number(server.port());
        const QString url = QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(port);
        const QString mode = tls ? QStringLiteral("tls") : QStringLiteral("plain");
        QFile::copy(source, server.folder() + QStringLiteral("/big.bin"));
        QDir(server.folder()).mkdir(QStringLiteral("list"));
        for (int i = 0; i < 10000; ++i)
            QFile(server.folder() + QStringLiteral("/list/file-%1.html").arg(i, 5, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);

        const QStringList curlTls = tls ? QStringList{QStringLiteral("--ssl-reqd"), QStringLiteral("-k")} : QStringList{};
        const QString lftpSet = tls ? QStringLiteral("set ssl:verify-certificate no; set ftp:ssl-force yes; set ftp:ssl-protect-data yes; ")
                                    : QStringLiteral("set ftp:ssl-allow no; ");
        const QString lftpOpen = QStringLiteral("open -u anonymous,bench@example.com ftp://127.0.0.1:%1; ").arg(port);
        const QString sink = local.filePath(QStringLiteral("sink.bin"));

        Row up{QStringLiteral("upload %1 MB, %2").arg(megabytes).arg(mode)};
        Row down{QStringLiteral("download %1 MB to a file, %2").arg(megabytes).arg(mode)};
        Row list{QStringLiteral("list 10,000 files, %1").arg(mode)};
        const QString uploaded = server.folder() + QStringLiteral("/up.bin");
        for (int round = 0; round < rounds; ++round) {
            for (int client = 0; client < 3; ++client) {
                QFile::remove(uploaded);
                Run run;
                if (client == 0)
                    run = timed(self, {QStringLiteral("--client"), QStringLiteral("put"), port, mode, QStringLiteral("/pub/up.bin"), source});
                else if (client == 1)
                    run = timed(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-T"), source, url + QStringLiteral("up.bin")} + curlTls);
                else
                    run = timed(QStringLiteral("lftp"), {QStringLiteral("-c"), lftpSet + lftpOpen + QStringLiteral("put %1 -o /pub/up.bin").arg(source)});
                run.ok = run.ok && QFileInfo(uploaded).size() == bytes;
                up.seconds[client] << run.seconds;
                up.kilobytes[client] = std::max(up.kilobytes[client], run.kilobytes);
                up.failed[client] |= !run.ok;

                QFile::remove(sink);
                if (client == 0)
                    run = timed(self, {QStringLiteral("--client"), QStringLiteral("get"), port, mode, QStringLiteral("/pub/big.bin"), sink});
                else if (client == 1)
                    run = timed(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-o"), sink, url + QStringLiteral("big.bin")} + curlTls);
                else
                    run = timed(QStringLiteral("lftp"), {QStringLiteral("-c"), lftpSet + lftpOpen + QStringLiteral("get /pub/big.bin -o %1").arg(sink)});
                run.ok = run.ok && QFileInfo(sink).size() == bytes;
                down.seconds[client] << run.seconds;
                down.kilobytes[client] = std::max(down.kilobytes[client], run.kilobytes);
                down.failed[client] |= !run.ok;

                if (client == 0)
                    run = timed(self, {QStringLiteral("--client"), QStringLiteral("list"), port, mode, QStringLiteral("/pub/list"), QString()});
                else if (client == 1)
                    run = timed(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), url + QStringLiteral("list/")} + curlTls);
                else
                    run = timed(QStringLiteral("lftp"), {QStringLiteral("-c"), lftpSet + lftpOpen + QStringLiteral("cls -l /pub/list/")});
                list.seconds[client] << run.seconds;
                list.kilobytes[client] = std::max(list.kilobytes[client], run.kilobytes);
                list.failed[client] |= !run.ok;
            }
        }
        rows << up << down << list;
    }

    std::printf("%-34s %22s %22s %22s  %s\n", "median of rounds", CLIENTS[0], CLIENTS[1], CLIENTS[2], "ratio");
    for (const Row &row : rows) {
        const bool transfer = !row.name.startsWith(QLatin1String("list"));
        std::printf("%-34s", qPrintable(row.name));
        double best = 0;
        double ours = 0;
        for (int client = 0; client < 3; ++client) {
            const double s = median(row.seconds[client]);
            const QString figure = transfer ? QStringLiteral("%1 MB/s").arg(megabytes / s, 0, 'f', 0)
                                            : QStringLiteral("%1 s").arg(s, 0, 'f', 3);
            std::printf(" %12s %5ld MB%s", qPrintable(figure), row.kilobytes[client] / 1024, row.failed[client] ? "!" : " ");
            if (client == 0)
                ours = s;
            else if (best == 0 || s < best)
                best = s;
        }
        std::printf("  %.2f\n", best / ours);
    }
    return 0;
}
