// Archive service beside Info-ZIP's zip and unzip, run by hand:
//
//   zipbench [--runs N] [--threads N] [--only tiny,pydoc,large,mixed] [CORPUS]
//
// Extraction is measured on four archives, each made once by `zip -r -6`:
//   tiny   70,000 files of 7 bytes in one folder
//   pydoc  the python3.11-doc HTML pages (/usr/share/doc/python3.11/html)
//   large  four files of 128 MB, seven parts text to three parts noise
//   mixed  about 200 MB of mixed files (the python3.11-doc pages, the icons,
//          fonts and vim files of /usr/share and the gzip-packed manual
//          pages, links dropped so that both sides see the same files), or
//          CORPUS when given
// Each round extracts the same archive with our service and with
// `unzip -q -o` into the same folder, emptied and synced to disk before
// every turn; the two take turns (ours first in even rounds, unzip first in
// odd ones). Both sides are whole processes (this program runs itself for
// our side), timed from start to exit. The first round keeps both results
// and compares them: the same files with the same contents, modes and
// modification times. For mixed, the rounds also compress the corpus with
// our service and with `zip -r -6` (and, for reference, with
// `zip -r -6 -n .gz:.png:.jpg`, which stores what does not shrink), and the
// first round checks our archive with `unzip -t`. The medians of the rounds
// and the ratios (ours / theirs, below 1 is faster) are printed, with the
// machine's load before and after.
#include "ftp/ziparchive.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/dialogservice.h"

namespace {

// Every overwrite question is answered Yes; nothing else is asked.
class YesDialogs final : public DialogService
{
public:
    MsgAnswer message(const QString &, MsgButtons, MsgIcon, const QString &) override { return MsgAnswer::Yes; }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override { return {}; }
    bool showSave(CommonDialog &) override { return false; }
    bool showOpen(CommonDialog &) override { return false; }
    bool showColor(CommonDialog &) override { return false; }
};

int run(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

QByteArray output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

double timed(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QElapsedTimer timer;
    timer.start();
    const int code = run(program, arguments, folder);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (code != 0)
        std::fprintf(stderr, "%s exited with %d\n", qPrintable(program), code);
    return seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double megabytes(const QString &path) { return QFileInfo(path).size() / 1e6; }

QString load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

// What a folder holds, one line per entry: the path, the type and mode, the
// modification time in nanoseconds and the size of a file (that of a
// folder depends on how its entries were laid out).
QStringList inventory(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st{};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        lines << QStringLiteral("%1 %2 %3.%4 %5")
                     .arg(path.mid(root.size()))
                     .arg(st.st_mode, 0, 8)
                     .arg(qint64(st.st_mtim.tv_sec))
                     .arg(qint64(st.st_mtim.tv_nsec), 9, 10, QChar(u'0'))
                     .arg(S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size));
    }
    lines.sort();
    return lines;
}

int child(const QStringList &args)
{
    YesDialogs dialogs;
    ZipArchive zip(dialogs);
    const int threads = args.size() > 4 ? args[4].toInt() : 0;
    zip.setThreadCount(threads);
    if (args[1] == u"--zip") {
        const QDir corpus(args[3]);
        return zip.ZipFiles({corpus.absolutePath()}, args[2], false, true, false, false,
                            QFileInfo(corpus.absolutePath()).absolutePath());
    }
    const int result = zip.UnzipFiles(args[2], args[3], false, true, false, true);
    if (!zip.UnzipMessages().isEmpty())
        std::fprintf(stderr, "%s", qPrintable(zip.UnzipMessages()));
    return result;
}

struct Bench
{
    QString self;
    QString zipTool;
    QString unzipTool;
    QString threads;
    QString work;
    int runs = 5;
};

struct Row
{
    QString job;
    double ours = 0;
    double theirs = 0;
};

void describe(const QString &what, const QString &folder)
{
    const QByteArray size = output(QStringLiteral("du"), {QStringLiteral("-sb"), folder}).split('\t').value(0);
    const QByteArray files = output(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find '%1' -type f | wc -l").arg(folder)}).trimmed();
    std::printf("%s: %s, %.1f MB, %s files\n", qPrintable(what), qPrintable(folder), size.toDouble() / 1e6, files.constData());
}

// Extracts archive with both sides in turns; returns the medians.
Row extract(const Bench &bench, const QString &job, const QString &archive)
{
    const QString out = bench.work + QStringLiteral("/out");
    const QString keptOurs = bench.work + QStringLiteral("/kept-ours");
    const QString keptTheirs = bench.work + QStringLiteral("/kept-unzip");
    const auto empty = [&] {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        run(QStringLiteral("sync"), {});
    };
    std::vector<double> ours, theirs;
    for (int i = 0; i < bench.runs; ++i) {
        const auto ourTurn = [&] {
            empty();
            ours.push_back(timed(bench.self, {QStringLiteral("--unzip"), archive, out, bench.threads}));
            if (i == 0)
                QDir().rename(out, keptOurs);
        };
        const auto theirTurn = [&] {
            empty();
            theirs.push_back(timed(bench.unzipTool, {QStringLiteral("-q"), QStringLiteral("-o"), archive, QStringLiteral("-d"), out}));
            if (i == 0)
                QDir().rename(out, keptTheirs);
        };
        if (i % 2 == 0) {
            ourTurn();
            theirTurn();
        } else {
            theirTurn();
            ourTurn();
        }
        if (i == 0) {
            const QStringList mine = inventory(keptOurs);
            const QStringList peer = inventory(keptTheirs);
            const bool sameData = run(QStringLiteral("diff"), {QStringLiteral("-r"), keptOurs, keptTheirs}) == 0;
            std::printf("  check %s: files, modes and dates %s; contents %s\n", qPrintable(job),
                        mine == peer ? "identical" : "DIFFER", sameData ? "identical" : "DIFFER");
            if (mine != peer) {
                // The first few lines of each side that the other lacks.
                const auto lacking = [](const QStringList &side, const QStringList &other, const char *who) {
                    const QSet<QString> others(other.begin(), other.end());
                    qsizetype count = 0;
                    for (const QString &line : side)
                        if (!others.contains(line) && ++count <= 3)
                            std::printf("    %-6s %s\n", who, qPrintable(line));
                    return count;
                };
                const qsizetype only = lacking(mine, peer, "ours:");
                const qsizetype onlyPeer = lacking(peer, mine, "unzip:");
                std::printf("    (%lld lines only in ours, %lld only in unzip's)\n", qlonglong(only), qlonglong(onlyPeer));
            }
            QDir(keptOurs).removeRecursively();
            QDir(keptTheirs).removeRecursively();
        }
    }
    QDir(out).removeRecursively();
    std::printf("  extract %-8s ours %7.3f s   unzip %7.3f s   ratio %.2f\n", qPrintable(job), median(ours),
                median(theirs), median(ours) / median(theirs));
    std::fflush(stdout);
    return {job, median(ours), median(theirs)};
}

QString zipped(const Bench &bench, const QString &name, const QString &folder)
{
    const QString archive = bench.work + u'/' + name + QStringLiteral(".zip");
    QFile::remove(archive);
    run(bench.zipTool, {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"), archive, QFileInfo(folder).fileName()},
        QFileInfo(folder).absolutePath());
    return archive;
}

QString tinyFiles(const Bench &bench)
{
    const QString folder = bench.work + QStringLiteral("/tiny");
    QDir().mkpath(folder);
    for (int i = 0; i < 70'000; ++i) {
        QFile file(folder + QStringLiteral("/f%1.txt").arg(i, 5, 10, QChar(u'0')));
        if (file.open(QIODevice::WriteOnly))
            file.write("abcdef\n");
    }
    return folder;
}

QString largeFiles(const Bench &bench)
{
    const QString folder = bench.work + QStringLiteral("/large");
    QDir().mkpath(folder);
    QFile page(QStringLiteral("/usr/share/doc/python3.11/html/library/stdtypes.html"));
    QByteArray text = page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
    if (text.isEmpty())
        text = QByteArray("<p>The quick brown fox jumps over the lazy dog.</p>\n").repeated(4000);
    std::mt19937_64 random(1);
    QByteArray noise(text.size(), Qt::Uninitialized);
    for (int f = 0; f < 4; ++f) {
        QFile file(folder + QStringLiteral("/big%1.bin").arg(f));
        if (!file.open(QIODevice::WriteOnly))
            continue;
        qint64 left = qint64(128) * 1024 * 1024;
        while (left > 0) {
            const bool isText = random() % 10 < 7;
            if (!isText)
                for (qsizetype k = 0; k < noise.size(); ++k)
                    noise[k] = char(random());
            const QByteArray &piece = isText ? text : noise;
            const qint64 n = std::min<qint64>(left, piece.size());
            file.write(piece.constData(), n);
            left -= n;
        }
    }
    return folder;
}

QString mixedFiles(const Bench &bench)
{
    const QString folder = bench.work + QStringLiteral("/corpus");
    QDir().mkpath(folder);
    for (const char *source : {"/usr/share/doc/python3.11/html", "/usr/share/icons", "/usr/share/man", "/usr/share/fonts", "/usr/share/vim"})
        run(QStringLiteral("cp"), {QStringLiteral("-a"), QString::fromLatin1(source), folder});
    run(QStringLiteral("find"), {folder, QStringLiteral("-type"), QStringLiteral("l"), QStringLiteral("-delete")});
    return folder;
}

// Compresses corpus with both sides in turns, then extracts zip's archive.
QList<Row> mixed(const Bench &bench, QString corpus)
{
    if (corpus.isEmpty())
        corpus = mixedFiles(bench);
    corpus = QDir(corpus).absolutePath();
    describe(QStringLiteral("mixed"), corpus);
    const QString parent = QFileInfo(corpus).absolutePath();
    const QString base = QFileInfo(corpus).fileName();
    const QString ours = bench.work + QStringLiteral("/ours.zip");
    const QString theirs = bench.work + QStringLiteral("/zip6.zip");
    const QString stored = bench.work + QStringLiteral("/zip6n.zip");
    std::vector<double> oursZip, zipZip, zipStored;
    for (int i = 0; i < bench.runs; ++i) {
        QFile::remove(ours);
        QFile::remove(theirs);
        QFile::remove(stored);
        run(QStringLiteral("sync"), {});
        const auto ourTurn = [&] { oursZip.push_back(timed(bench.self, {QStringLiteral("--zip"), ours, corpus, bench.threads})); };
        const auto theirTurn = [&] {
            zipZip.push_back(timed(bench.zipTool, {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"), theirs, base}, parent));
        };
        if (i % 2 == 0) {
            ourTurn();
            theirTurn();
        } else {
            theirTurn();
            ourTurn();
        }
        zipStored.push_back(timed(bench.zipTool, {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"), QStringLiteral("-n"),
                                                  QStringLiteral(".gz:.png:.jpg"), stored, base},
                                  parent));
        if (i == 0)
            std::printf("  check: unzip -t of our archive %s\n", run(bench.unzipTool, {QStringLiteral("-tq"), ours}) == 0 ? "passed" : "FAILED");
    }
    std::printf("  %-32s %9s %9s\n", "compress", "median s", "MB");
    std::printf("  %-32s %9.2f %9.2f\n", "ours", median(oursZip), megabytes(ours));
    std::printf("  %-32s %9.2f %9.2f\n", "zip -r -6", median(zipZip), megabytes(theirs));
    std::printf("  %-32s %9.2f %9.2f\n", "zip -r -6 -n .gz:.png:.jpg", median(zipStored), megabytes(stored));
    std::printf("  compress ratio ours / zip -6: time %.2f, size %.4f\n", median(oursZip) / median(zipZip),
                megabytes(ours) / megabytes(theirs));
    std::fflush(stdout);
    QList<Row> rows{{QStringLiteral("compress mixed (vs zip -r -6)"), median(oursZip), median(zipZip)}};
    rows << extract(bench, QStringLiteral("mixed"), theirs);
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && (args[1] == u"--zip" || args[1] == u"--unzip"))
        return child(args);

    Bench bench;
    bench.threads = QStringLiteral("0");
    QStringList only = {QStringLiteral("tiny"), QStringLiteral("pydoc"), QStringLiteral("large"), QStringLiteral("mixed")};
    QString corpus;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--runs" && i + 1 < args.size())
            bench.runs = std::max(1, args[++i].toInt());
        else if (args[i] == u"--threads" && i + 1 < args.size())
            bench.threads = args[++i];
        else if (args[i] == u"--only" && i + 1 < args.size())
            only = args[++i].split(u',', Qt::SkipEmptyParts);
        else
            corpus = args[i];
    }
    bench.zipTool = QStandardPaths::findExecutable(QStringLiteral("zip"));
    bench.unzipTool = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (bench.zipTool.isEmpty() || bench.unzipTool.isEmpty()) {
        std::fprintf(stderr, "Info-ZIP zip and unzip are needed (apt-get install zip unzip)\n");
        return 2;
    }
    QTemporaryDir work;
    bench.work = work.path();
    bench.self = QCoreApplication::applicationFilePath();
    std::printf("%d rounds, threads %s, in %s; load average %s\n", bench.runs, qPrintable(bench.threads),
                qPrintable(bench.work), qPrintable(load()));
    std::fflush(stdout);

    QList<Row> rows;
    if (only.contains(u"tiny")) {
        const QString folder = tinyFiles(bench);
        describe(QStringLiteral("tiny"), folder);
        const QString archive = zipped(bench, QStringLiteral("tiny"), folder);
        QDir(folder).removeRecursively();
        rows << extract(bench, QStringLiteral("tiny"), archive);
        QFile::remove(archive);
    }
    if (only.contains(u"pydoc")) {
        const QString folder = QStringLiteral("/usr/share/doc/python3.11/html");
        if (QFileInfo(folder).isDir()) {
            describe(QStringLiteral("pydoc"), folder);
            const QString archive = zipped(bench, QStringLiteral("pydoc"), folder);
            rows << extract(bench, QStringLiteral("pydoc"), archive);
            QFile::remove(archive);
        } else {
            std::printf("pydoc: %s is not there (apt-get install python3.11-doc)\n", qPrintable(folder));
        }
    }
    if (only.contains(u"large")) {
        const QString folder = largeFiles(bench);
        describe(QStringLiteral("large"), folder);
        const QString archive = zipped(bench, QStringLiteral("large"), folder);
        QDir(folder).removeRecursively();
        rows << extract(bench, QStringLiteral("large"), archive);
        QFile::remove(archive);
    }
    if (only.contains(u"mixed"))
        rows << mixed(bench, corpus);

    std::printf("\n%-30s %9s %9s %7s\n", "job (median s)", "ours", "theirs", "ratio");
    for (const Row &row : rows) {
        const QString job = row.job.startsWith(u"compress") ? row.job : QStringLiteral("extract %1 (vs unzip -q -o)").arg(row.job);
        std::printf("%-30s %9.3f %9.3f %7.2f\n", qPrintable(job), row.ours, row.theirs, row.ours / row.theirs);
    }
    std::printf("load average after: %s\n", qPrintable(load()));
    return 0;
}
