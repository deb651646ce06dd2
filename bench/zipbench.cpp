// Archive service beside Info-ZIP's zip and unzip, run by hand:
//
//   zipbench [--runs N] [--threads N] [CORPUS]
//
// Without CORPUS it copies about 200 MB of mixed files into a temporary
// folder (the python3.11-doc pages, the icons, fonts and vim files of
// /usr/share and the gzip-packed manual pages, links dropped so that both
// sides archive the same files). Each run compresses the corpus with our service and with
// `zip -r -6` (and, for reference, `zip -r -6 -n .gz:.png:.jpg`, which
// stores what does not shrink), then extracts zip's archive with our
// service and with `unzip`, taking turns. Both sides are whole processes
// (this program runs itself for our side), timed from start to exit; the
// medians and ratios are printed. The first run also checks our archive
// with `unzip -t` and our extraction against the corpus with `diff -r`.
#include "ftp/ziparchive.h"

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && (args[1] == u"--zip" || args[1] == u"--unzip"))
        return child(args);

    int runs = 5;
    QString threads = QStringLiteral("0");
    QString corpus;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == u"--threads" && i + 1 < args.size())
            threads = args[++i];
        else
            corpus = args[i];
    }
    const QString zipTool = QStandardPaths::findExecutable(QStringLiteral("zip"));
    const QString unzipTool = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (zipTool.isEmpty() || unzipTool.isEmpty()) {
        std::fprintf(stderr, "Info-ZIP zip and unzip are needed (apt-get install zip unzip)\n");
        return 2;
    }
    QTemporaryDir work;
    if (corpus.isEmpty()) {
        corpus = work.filePath(QStringLiteral("corpus"));
        QDir().mkpath(corpus);
        for (const char *source : {"/usr/share/doc/python3.11/html", "/usr/share/icons", "/usr/share/man", "/usr/share/fonts", "/usr/share/vim"})
            run(QStringLiteral("cp"), {QStringLiteral("-a"), QString::fromLatin1(source), corpus});
        run(QStringLiteral("find"), {corpus, QStringLiteral("-type"), QStringLiteral("l"), QStringLiteral("-delete")});
    }
    corpus = QDir(corpus).absolutePath();
    const QString parent = QFileInfo(corpus).absolutePath();
    const QString base = QFileInfo(corpus).fileName();
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("-sb"), corpus});
    du.waitForFinished(-1);
    QProcess count;
    count.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find '%1' -type f | wc -l").arg(corpus)});
    count.waitForFinished(-1);
    std::printf("corpus %s: %.1f MB, %s files; %d runs\n", qPrintable(corpus),
                du.readAll().split('\t').value(0).toDouble() / 1e6, count.readAll().trimmed().constData(), runs);

    const QString self = QCoreApplication::applicationFilePath();
    const QString ours = work.filePath(QStringLiteral("ours.zip"));
    const QString theirs = work.filePath(QStringLiteral("zip6.zip"));
    const QString stored = work.filePath(QStringLiteral("zip6n.zip"));
    std::vector<double> oursZip, zipZip, zipStored, oursUnzip, unzipUnzip;
    for (int i = 0; i < runs; ++i) {
        QFile::remove(ours);
        QFile::remove(theirs);
        QFile::remove(stored);
        const auto ourTurn = [&] { oursZip.push_back(timed(self, {QStringLiteral("--zip"), ours, corpus, threads})); };
        const auto theirTurn = [&] {
            zipZip.push_back(timed(zipTool, {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"), theirs, base}, parent));
        };
        if (i % 2 == 0) {
            ourTurn();
            theirTurn();
        } else {
            theirTurn();
            ourTurn();
        }
        zipStored.push_back(timed(zipTool, {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"), QStringLiteral("-n"),
                                            QStringLiteral(".gz:.png:.jpg"), stored, base},
                                  parent));

        const QString ourOut = work.filePath(QStringLiteral("out-ours"));
        const QString theirOut = work.filePath(QStringLiteral("out-unzip"));
        QDir(ourOut).removeRecursively();
        QDir(theirOut).removeRecursively();
        QDir().mkpath(ourOut);
        QDir().mkpath(theirOut);
        const auto ourExtract = [&] { oursUnzip.push_back(timed(self, {QStringLiteral("--unzip"), theirs, ourOut, threads})); };
        const auto theirExtract = [&] {
            unzipUnzip.push_back(timed(unzipTool, {QStringLiteral("-q"), QStringLiteral("-o"), theirs, QStringLiteral("-d"), theirOut}));
        };
        if (i % 2 == 0) {
            ourExtract();
            theirExtract();
        } else {
            theirExtract();
            ourExtract();
        }
        if (i == 0) {
            const int tested = run(unzipTool, {QStringLiteral("-tq"), ours});
            const int same = run(QStringLiteral("diff"), {QStringLiteral("-r"), corpus, ourOut + u'/' + base});
            std::printf("check: unzip -t of our archive %s; diff -r of our extraction %s\n",
                        tested == 0 ? "passed" : "FAILED", same == 0 ? "identical" : "DIFFERS");
        }
    }

    std::printf("\n%-34s %9s %9s\n", "compress", "median s", "MB");
    std::printf("%-34s %9.2f %9.2f\n", "ours", median(oursZip), megabytes(ours));
    std::printf("%-34s %9.2f %9.2f\n", "zip -r -6", median(zipZip), megabytes(theirs));
    std::printf("%-34s %9.2f %9.2f\n", "zip -r -6 -n .gz:.png:.jpg", median(zipStored), megabytes(stored));
    std::printf("ratio ours / zip -6: time %.2f, size %.4f\n", median(oursZip) / median(zipZip),
                megabytes(ours) / megabytes(theirs));
    std::printf("\n%-34s %9s\n", "extract zip -6's archive", "median s");
    std::printf("%-34s %9.2f\n", "ours", median(oursUnzip));
    std::printf("%-34s %9.2f\n", "unzip", median(unzipUnzip));
    std::printf("ratio ours / unzip: time %.2f\n", median(oursUnzip) / median(unzipUnzip));
    return 0;
}
