// The Analyzer beside the shell pipelines that do the least a word count
// of a page must do, on real pages: Debian's python3.11-doc HTML. Inputs
// are the set's largest page (2.4 MB) and the set's pages run together to
// about 1, 6, 20 and 80 MB.
//
// All sides are whole processes started the same way and timed the same
// way, output to /dev/null, taking turns round after round: analyzerrun
// (one analysis of a local page, as the Analyze command does it, report
// included) and, in the C locale,
//   sed 's/<[^>]*>/ /g' | tr -cs 'A-Za-z0-9' '\n' | tr A-Z a-z | sort | uniq -c | sort -rn
//   sed 's/<[^>]*>/ /g' | tr -cs 'A-Za-z0-9' '\n' | tr A-Z a-z | mawk '{c[$0]++} END {...}'
// It prints the medians, the ratio to the faster pipeline, the Analyzer's
// time per megabyte (flat when it is linear) and how far its peak memory
// grew per page byte (from one more run, untimed).
//
//   build/bench/analyzerbench [rounds=5] [megabytes...=1 0 6 20 80]   (0: the largest page)

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "bench/analyzerpages.h"
#include "bench/benchsupport.h"

using namespace AnalyzerPages;
using BenchSupport::median;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 5;
    const QList<double> sizes = sizesFrom(args, 2);

    const QString analyzer = QCoreApplication::applicationDirPath() + QStringLiteral("/analyzerrun");
    if (!QFileInfo(analyzer).isExecutable()) {
        std::fprintf(stderr, "%s is not built\n", qPrintable(analyzer));
        return 1;
    }
    QTemporaryDir dir;
    QList<Input> inputs;
    if (!makeInputs(sizes, dir.path(), inputs)) {
        std::fprintf(stderr, "no pages under %s (install python3.11-doc), or %s not writable\n", qPrintable(DOCS),
                     qPrintable(dir.path()));
        return 1;
    }
    const QString program = dir.filePath(QStringLiteral("program"));

    std::printf("%d rounds each, taking turns; medians of whole-process wall times, output to /dev/null\n", rounds);
    std::printf("%-24s %7s %11s %9s %9s %7s %8s %10s\n", "input", "MB", "analyzer ms", "sort ms", "mawk ms", "ratio",
                "ms/MB", "peak/byte");
    for (const Input &input : inputs) {
        const double megabytes = megabytesOf(input.path);
        QList<double> ours;
        QList<QList<double>> theirs(std::size(PIPELINES));
        for (int r = 0; r < rounds; ++r) {
            const double a = timedMs(analyzer, {input.path, program});
            if (a < 0) {
                std::fprintf(stderr, "the analysis failed on %s\n", qPrintable(input.path));
                return 1;
            }
            ours << a;
            for (size_t p = 0; p < std::size(PIPELINES); ++p) {
                const double t = pipelineMs(pipelineOnFile(PIPELINES[p]), input.path);
                if (t < 0) {
                    std::fprintf(stderr, "the %s pipeline failed on %s\n", PIPELINES[p].name, qPrintable(input.path));
                    return 1;
                }
                theirs[p] << t;
            }
        }
        // The peak memory, from a run of its own.
        QProcess probe;
        probe.start(analyzer, {input.path, program});
        probe.waitForFinished(-1);
        // "rows N peak-growth-kB K longest-gap-ms G"
        const QList<QByteArray> fields = probe.readAllStandardOutput().simplified().split(' ');
        const double growth = fields.size() >= 4 ? fields.at(3).toDouble() * 1024 / QFileInfo(input.path).size() : 0;

        const double a = median(ours);
        const double sortMs = median(theirs[0]);
        const double mawkMs = median(theirs[1]);
        const double faster = std::min(sortMs, mawkMs);
        std::printf("%-24s %7.1f %11.1f %9.1f %9.1f %7.2f %8.1f %10.2f\n", qPrintable(input.name), megabytes, a,
                    sortMs, mawkMs, a / faster, a / megabytes, growth);
        std::fflush(stdout);
    }
    std::printf("ratio: analyzer / the faster pipeline (below 1 is faster); peak/byte: the analyzer's peak memory\n"
                "growth per byte of the page, the page's own text (2 bytes per byte as UTF-16) included\n");
    return 0;
}
