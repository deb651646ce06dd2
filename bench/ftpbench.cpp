// The FTP control against the curl and lftp command lines, all against
// the same vsftpd on loopback, plain and with explicit TLS (a self-signed
// certificate that every client is told to accept): a large upload, a
// large download, 1,000 files of 4 KB downloaded in one session, and the
// listing of a folder of 10,000 files. Every client runs as a process of
// its own under /usr/bin/time (the control in ftpbenchclient, a small
// program of the FTP control alone, built beside this one), so all are
// timed alike, whole process, and their peak
// memory is measured alike; within a round the clients take turns, and the
// one that starts moves on each round.
//
// The peers take their fast paths: curl -o FILE (many URLs in one process
// for the small files, so one session), lftp get / mget with its defaults,
// and for the listing the raw LIST text that curl and lftp's "ls" print.
// Downloads go to new files in the same local folder for every client. The
// control syncs a download that replaces a file before it puts it in place;
// a new one, as here, it does not wait for, nor do the peers. Their rows also
// show the peer followed by "sync FILE ..." (timed as a process of its own),
// the work on the disk that a replacing download waits for.
//
//   build/bench/ftpbench [megabytes=512] [rounds=5]     (as root: vsftpd)

#include "platform/ftpcontrol.h"
#ifndef FTPBENCH_CLIENT
#include "bench/benchsupport.h"
#include "tests/support/testftpserver.h"
#endif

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

// The control as a client program:
//   ftpbenchclient --client get|put|many|list PORT TLS REMOTE LOCAL
// "many" enters the folder REMOTE, lists it and downloads every file in it
// into the folder LOCAL.
[[maybe_unused]] int clientMain(const QStringList &args)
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
    } else if (what == QLatin1String("many")) {
        e = ended(ftp.setCurrentDirectory(remote));
        if (!e) {
            ftp.setTransferType(0);
            e = ended(ftp.List());
            ftp.setTransferType(1);
        }
        const QList<FtpListingEntry> entries = ftp.Listing().Entries;
        for (qsizetype i = 0; !e && i < entries.size(); ++i) {
            if (entries.at(i).Type.isEmpty())
                e = ended(ftp.Retrieve(entries.at(i).Name, local + u'/' + entries.at(i).Name));
        }
    } else {
        e = ended(ftp.setCurrentDirectory(remote));
        if (!e) {
            ftp.setTransferType(0);
            e = ended(ftp.List());
        }
        if (!e && ftp.Listing().Entries.size() < 10000) {
            std::fprintf(stderr, "listing: %lld entries\n", qlonglong(ftp.Listing().Entries.size()));
            return 1;
        }
    }
    if (e) {
        std::fprintf(stderr, "%s: %d %s\n", qPrintable(what), e.number, qPrintable(e.description));
        return 1;
    }
    // The session ends with QUIT, as the peers' do, inside the timed
    // process.
    std::ignore = ended(ftp.Logoff());
    return 0;
}

} // namespace

#ifdef FTPBENCH_CLIENT

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) != QLatin1String("--client"))
        return 2;
    return clientMain(args.mid(1));
}

#else

namespace {

using BenchSupport::median;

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

// Empties a folder of downloads (or makes it).
void emptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    for (;;) {
        const QByteArray x = fa.read(1 << 20);
        if (x != fb.read(1 << 20))
            return false;
        if (x.isEmpty())
            return true;
    }
}

enum Client { Control, Curl, Lftp, CLIENT_COUNT };
const char *CLIENT_NAMES[CLIENT_COUNT] = {"control", "curl", "lftp"};

struct Row
{
    explicit Row(QString rowName, bool isTransfer)
        : name(std::move(rowName))
        , transfer(isTransfer)
    {
    }

    QString name;
    bool transfer = true;
    QList<double> seconds[CLIENT_COUNT];
    // The peer and then "sync FILE ...": the work on the disk that the
    // control's download waits for when it replaces a file.
    QList<double> synced[CLIENT_COUNT];
    long kilobytes[CLIENT_COUNT] = {0, 0, 0};
    bool failed[CLIENT_COUNT] = {false, false, false};
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    const qint64 megabytes = args.value(0, QStringLiteral("512")).toLongLong();
    const int rounds = args.value(1, QStringLiteral("5")).toInt();
    // Optional: only the rows whose name holds this text.
    const QString only = args.value(2);
    if (!TestFtpServer::vsftpdAvailable()) {
        std::fprintf(stderr, "vsftpd needs root and /usr/sbin/vsftpd\n");
        return 1;
    }
    constexpr int SMALL_FILES = 1000;
    constexpr int SMALL_SIZE = 4096;
    constexpr int LISTED_FILES = 10000;
    constexpr int LIST_TURNS = 5; // listings per client and round
    // The local folder that every client downloads into: on the disk, not
    // in memory.
    QTemporaryDir local(QDir::currentPath() + QStringLiteral("/ftpbench-XXXXXX"));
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
    const QString self = QCoreApplication::applicationDirPath() + QStringLiteral("/ftpbenchclient");
    const QString sink = local.filePath(QStringLiteral("sink.bin"));
    const QString many = local.filePath(QStringLiteral("many"));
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
        for (int i = 0; i < LISTED_FILES; ++i)
            QFile(server.folder() + QStringLiteral("/list/file-%1.html").arg(i, 5, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
        QDir(server.folder()).mkdir(QStringLiteral("small"));
        QStringList smallNames;
        {
            QRandomGenerator generator(11);
            QByteArray content(SMALL_SIZE, Qt::Uninitialized);
            for (int i = 0; i < SMALL_FILES; ++i) {
                generator.fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
                smallNames << QStringLiteral("page-%1.html").arg(i, 4, 10, QLatin1Char('0'));
                QFile file(server.folder() + QStringLiteral("/small/") + smallNames.last());
                file.open(QIODevice::WriteOnly);
                file.write(content);
            }
        }

        const QStringList curlCommon = QStringList{QStringLiteral("-s"), QStringLiteral("--ftp-pasv")}
            + (tls ? QStringList{QStringLiteral("--ssl-reqd"), QStringLiteral("-k")} : QStringList{});
        const QString lftpSet = tls ? QStringLiteral("set ssl:verify-certificate no; set ftp:ssl-force yes; set ftp:ssl-protect-data yes; ")
                                    : QStringLiteral("set ftp:ssl-allow no; ");
        const QString lftpOpen = QStringLiteral("open -u anonymous,bench@example.com ftp://127.0.0.1:%1; ").arg(port);
        QStringList curlMany = curlCommon;
        QStringList syncMany{QStringLiteral("-d")};
        for (const QString &name : std::as_const(smallNames)) {
            curlMany << QStringLiteral("-o") << many + u'/' + name << url + QStringLiteral("small/") + name;
            syncMany << many + u'/' + name;
        }

        Row up(QStringLiteral("upload %1 MB, %2").arg(megabytes).arg(mode), true);
        Row down(QStringLiteral("download %1 MB to a file, %2").arg(megabytes).arg(mode), true);
        Row small(QStringLiteral("download 1,000 x 4 KB, %1").arg(mode), false);
        Row list(QStringLiteral("list 10,000 files, %1").arg(mode), false);
        const QString uploaded = server.folder() + QStringLiteral("/up.bin");
        const auto wanted = [&only](const Row &row) { return only.isEmpty() || row.name.contains(only); };
        // A client's run into its row; the peers' sync of what they wrote,
        // if any, is timed on top.
        const auto recordRun = [](Row &row, int client, const Run &run, const QStringList &syncArguments) {
            row.seconds[client] << run.seconds;
            double synced = run.seconds;
            if (client != Control && !syncArguments.isEmpty())
                synced += timed(QStringLiteral("sync"), syncArguments).seconds;
            row.synced[client] << synced;
            row.kilobytes[client] = std::max(row.kilobytes[client], run.kilobytes);
            row.failed[client] |= !run.ok;
        };
        for (int round = 0; round < rounds; ++round) {
            for (int turn = 0; turn < CLIENT_COUNT; ++turn) {
                const int client = (turn + round) % CLIENT_COUNT;
                Run run;
                const auto record = [&](Row &row, const QStringList &syncArguments) {
                    recordRun(row, client, run, syncArguments);
                };

                if (wanted(up)) {
                    QFile::remove(uploaded);
                    if (client == Control)
                        run = timed(self, {QStringLiteral("--client"), QStringLiteral("put"), port, mode, QStringLiteral("/pub/up.bin"), source});
                    else if (client == Curl)
                        run = timed(QStringLiteral("curl"), curlCommon + QStringList{QStringLiteral("-T"), source, url + QStringLiteral("up.bin")});
                    else
                        run = timed(QStringLiteral("lftp"), {QStringLiteral("-c"), lftpSet + lftpOpen + QStringLiteral("put %1 -o /pub/up.bin").arg(source)});
                    run.ok = run.ok && QFileInfo(uploaded).size() == bytes;
                    record(up, {});
                }

                if (wanted(down)) {
                    QFile::remove(sink);
                    if (client == Control)
                        run = timed(self, {QStringLiteral("--client"), QStringLiteral("get"), port, mode, QStringLiteral("/pub/big.bin"), sink});
                    else if (client == Curl)
                        run = timed(QStringLiteral("curl"), curlCommon + QStringList{QStringLiteral("-o"), sink, url + QStringLiteral("big.bin")});
                    else
                        run = timed(QStringLiteral("lftp"), {QStringLiteral("-c"), lftpSet + lftpOpen + QStringLiteral("get /pub/big.bin -o %1").arg(sink)});
                    run.ok = run.ok && QFileInfo(sink).size() == bytes;
                    record(down, {QStringLiteral("-d"), sink});
                    if (round == 0 && !sameBytes(sink, source)) {
                        std::fprintf(stderr, "  %s: the downloaded file differs\n", CLIENT_NAMES[client]);
                        down.failed[client] = true;
                    }
                }

                // Plain only: under TLS, vsftpd's session ends each data
                // connection with TLS waits that take curl 0.25 s and lftp
                // 0.06 s per file, so the row would measure those waits.
                if (!tls && wanted(small)) {
                    emptyFolder(many);
                    if (client == Control)
                        run = timed(self, {QStringLiteral("--client"), QStringLiteral("many"), port, mode, QStringLiteral("/pub/small"), many});
                    else if (client == Curl)
                        run = timed(QStringLiteral("curl"), curlMany);
                    else
                        run = timed(QStringLiteral("lftp"), {QStringLiteral("-c"), lftpSet + lftpOpen + QStringLiteral("mget -O %1 /pub/small/*").arg(many)});
                    run.ok = run.ok && QDir(many).entryList(QDir::Files).size() == SMALL_FILES;
                    record(small, syncMany);
                    if (round == 0 && !sameBytes(many + u'/' + smallNames.last(), server.folder() + QStringLiteral("/small/") + smallNames.last())) {
                        std::fprintf(stderr, "  %s: a downloaded small file differs\n", CLIENT_NAMES[client]);
                        small.failed[client] = true;
                    }
                }

            }
            // The listing takes a tenth of a second, most of it the
            // server's, whose time moves by several milliseconds from one
            // listing to the next: it gets more turns, the clients still
            // taking them in order.
            for (int turn = 0; wanted(list) && turn < LIST_TURNS * CLIENT_COUNT; ++turn) {
                const int client = (turn + round) % CLIENT_COUNT;
                Run run;
                if (client == Control)
                    run = timed(self, {QStringLiteral("--client"), QStringLiteral("list"), port, mode, QStringLiteral("/pub/list"), QString()});
                else if (client == Curl)
                    run = timed(QStringLiteral("curl"), curlCommon + QStringList{QStringLiteral("-o"), QStringLiteral("/dev/null"), url + QStringLiteral("list/")});
                else
                    run = timed(QStringLiteral("lftp"), {QStringLiteral("-c"), lftpSet + lftpOpen + QStringLiteral("ls /pub/list/")});
                recordRun(list, client, run, {});
            }
        }
        for (const Row *row : {&up, &down, &small, &list}) {
            if (wanted(*row) && !(tls && row == &small))
                rows << *row;
        }
    }

    // Ratios: the control's time over the peer's (below 1: the control is
    // faster); "+sync" over the peer followed by sync FILE.
    std::printf("%-30s", "median of rounds");
    for (const char *client : CLIENT_NAMES)
        std::printf(" %20s", client);
    std::printf("  %9s %9s %10s %10s\n", "/curl", "/lftp", "/curl+sync", "/lftp+sync");
    for (const Row &row : rows) {
        std::printf("%-30s", qPrintable(row.name));
        double figures[CLIENT_COUNT];
        double synced[CLIENT_COUNT];
        for (int client = 0; client < CLIENT_COUNT; ++client) {
            figures[client] = median(row.seconds[client]);
            synced[client] = median(row.synced[client]);
            const QString figure = row.transfer ? QStringLiteral("%1 MB/s").arg(megabytes / figures[client], 0, 'f', 0)
                                                : QStringLiteral("%1 s").arg(figures[client], 0, 'f', 3);
            std::printf(" %10s %6ld MB%s", qPrintable(figure), row.kilobytes[client] / 1024, row.failed[client] ? "!" : " ");
        }
        std::printf("  %9.2f %9.2f", figures[Control] / figures[Curl], figures[Control] / figures[Lftp]);
        if (synced[Curl] != figures[Curl])
            std::printf(" %10.2f %10.2f", figures[Control] / synced[Curl], figures[Control] / synced[Lftp]);
        std::printf("\n");
    }
    return 0;
}

#endif
