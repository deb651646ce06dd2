// The Analyzer beside a shell pipeline that does the least a word count
// of a page must do, on real pages: Debian's python3.11-doc HTML (the
// python3.11-doc package). Inputs are the largest page of the set and the
// set's pages run together to about 1, 5, 20 and 80 MB.
//
// Both sides are whole processes started the same way and timed the same
// way, taking turns: analyzerrun (one analysis of a local page, as the
// Analyze command does it, report included) and, in the C locale,
//   sed 's/<[^>]*>/ /g' | tr -cs 'A-Za-z0-9' '\n' | tr A-Z a-z | sort | uniq -c | sort -rn
// It prints the medians, their ratio, the Analyzer's time per megabyte
// (flat when it is linear) and how far its peak memory grew per page
// byte.
//
//   build/bench/analyzerbench [rounds=5] [megabytes...=1 5 20 80]

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "bench/benchsupport.h"

namespace {

using BenchSupport::median;

const QString DOCS = QStringLiteral("/usr/share/doc/python3.11/html");
const QString PIPELINE = QStringLiteral(
    "sed 's/<[^>]*>/ /g' < \"$0\" | tr -cs 'A-Za-z0-9' '\\n' | tr A-Z a-z | sort | uniq -c | sort -rn > \"$1\"");

struct Run
{
    double ms = -1;
    QByteArray output;
};

Run timed(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    Run run;
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    run.output = process.readAllStandardOutput();
    return run;
}

QStringList docsPages()
{
    QStringList pages;
    QDirIterator it(DOCS, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << it.next();
    pages.sort();
    return pages;
}

// The docs pages one after the other, from the first again when they run
// out, to at least the size.
bool writeJoined(const QStringList &pages, qint64 bytes, const QString &path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (qsizetype i = 0; out.size() < bytes; i = (i + 1) % pages.size()) {
        QFile page(pages.at(i));
        if (!page.open(QIODevice::ReadOnly) || out.write(page.readAll()) < 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 5;
    QList<int> sizes;
    for (int i = 2; i < args.size(); ++i)
        sizes << args.at(i).toInt();
    if (sizes.isEmpty())
        sizes = {1, 5, 20, 80};

    const QStringList pages = docsPages();
    if (pages.isEmpty()) {
        std::fprintf(stderr, "no pages under %s: install python3.11-doc\n", qPrintable(DOCS));
        return 1;
    }
    const QString analyzer = QCoreApplication::applicationDirPath() + QStringLiteral("/analyzerrun");
    if (!QFileInfo(analyzer).isExecutable()) {
        std::fprintf(stderr, "%s is not built\n", qPrintable(analyzer));
        return 1;
    }

    QTemporaryDir dir;
    QList<std::pair<QString, QString>> inputs; // name, path
    const QString largest = *std::max_element(pages.cbegin(), pages.cend(), [](const QString &a, const QString &b) {
        return QFileInfo(a).size() < QFileInfo(b).size();
    });
    inputs.append({QFileInfo(largest).fileName(), largest});
    for (const int mb : sizes) {
        const QString path = dir.filePath(QStringLiteral("docs%1.html").arg(mb));
        if (!writeJoined(pages, qint64(mb) * 1024 * 1024, path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        inputs.append({QStringLiteral("docs pages, %1 MB").arg(mb), path});
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    const QString program = dir.filePath(QStringLiteral("program"));
    const QString counts = dir.filePath(QStringLiteral("counts.txt"));

    std::printf("%d rounds each, taking turns; medians of whole-process wall times\n", rounds);
    std::printf("%-24s %8s %12s %12s %7s %9s %12s\n", "input", "MB", "analyzer ms", "pipeline ms", "ratio",
                "ms/MB", "peak/byte");
    for (const auto &[name, path] : inputs) {
        const double megabytes = double(QFileInfo(path).size()) / (1024 * 1024);
        QList<double> ours;
        QList<double> theirs;
        double growth = 0;
        for (int r = 0; r < rounds; ++r) {
            const Run a = timed(analyzer, {path, program}, environment);
            const Run p = timed(QStringLiteral("sh"), {QStringLiteral("-c"), PIPELINE, path, counts}, environment);
            if (a.ms < 0 || p.ms < 0) {
                std::fprintf(stderr, "a run failed on %s\n", qPrintable(path));
                return 1;
            }
            ours << a.ms;
            theirs << p.ms;
            // "rows N peak-growth-kB K"
            const QList<QByteArray> fields = a.output.simplified().split(' ');
            if (fields.size() >= 4)
                growth = std::max(growth, fields.at(3).toDouble() * 1024 / QFileInfo(path).size());
        }
        const double a = median(ours);
        const double p = median(theirs);
        std::printf("%-24s %8.1f %12.1f %12.1f %7.2f %9.1f %12.2f\n", qPrintable(name), megabytes, a, p, a / p,
                    a / megabytes, growth);
        std::fflush(stdout);
    }
    std::printf("ratio: analyzer / pipeline (below 1 is faster); peak/byte: the analyzer's peak memory growth\n"
                "per byte of the page, the page's own text (2 bytes per byte as UTF-16) included\n");
    return 0;
}
