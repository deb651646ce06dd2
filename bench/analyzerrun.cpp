// One analysis of a local page as a process of its own, the way the
// Analyze command does it (the file read and decoded, the sections, the
// page copy, the word list, the body count, the Analysis Report), with the
// tab's default choices, so that analyzerbench can time it as a whole
// process beside a shell pipeline.
//
//   build/bench/analyzerrun page.html program-folder
//
// The report goes to program-folder/Resources/tmp_analysis.html. Prints
// the rows of the word table and how far the peak memory grew while the
// page was analysed, in kilobytes.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include "analyzer/pageanalysis.h"
#include "analyzer/pagedecoder.h"
#include "analyzer/wordtable.h"
#include "platform/appsettings.h"
#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "platform/endpoints.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shellservice.h"

namespace {

class SilentDialogs final : public DialogService
{
public:
    MsgAnswer message(const QString &, MsgButtons, MsgIcon, const QString &) override { return MsgAnswer::No; }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override { return {}; }
    bool showSave(CommonDialog &) override { return false; }
    bool showOpen(CommonDialog &) override { return false; }
    bool showColor(CommonDialog &) override { return false; }
};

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
    if (argc < 3) {
        std::fprintf(stderr, "usage: analyzerrun page.html program-folder\n");
        return 2;
    }
    const QString pagePath = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder + QStringLiteral("/Resources"));
    QDir().mkpath(folder + QStringLiteral("/config"));
    AppPaths paths(folder, folder + QStringLiteral("/config"));
    Registry registry(paths.registryFile());
    registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
    registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
    AppSettings appSettings(paths.appSettingsFile());
    Endpoints endpoints(paths.resourceFile(QStringLiteral("endpoints.ini")), QString());
    SilentDialogs dialogs;
    ShellService shell;
    const Services services{paths, registry, appSettings, endpoints, dialogs, shell};

    const long before = peakKilobytes();
    QString text;
    {
        // Read and decoded as the Analyze command reads and decodes a page.
        QByteArray bytes;
        if (PageDecoder::readFile(pagePath, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        text = PageDecoder::decode(bytes, QString(), {});
    }

    WordTable table;
    PageAnalysis analysis(services, table);
    PageAnalysisJob job;
    job.pageName = pagePath;
    job.reportPath = analysis.temporaryReportPath();
    // The longest stretch between two turns of the window, as the tab
    // would give them.
    QElapsedTimer sinceYield;
    qint64 longestGap = 0;
    AnalyzerProgress progress;
    progress.yield = [&] {
        longestGap = std::max(longestGap, sinceYield.restart());
    };
    sinceYield.start();
    if (const AnalyzerError e = analysis.run(text, job, progress)) {
        std::fprintf(stderr, "analysis failed: %d %s\n", e.number, qPrintable(e.description));
        return 1;
    }
    longestGap = std::max(longestGap, sinceYield.elapsed());
    std::printf("rows %lld peak-growth-kB %ld longest-gap-ms %lld\n", static_cast<long long>(table.rows().size()),
                peakKilobytes() - before, static_cast<long long>(longestGap));
    return 0;
}
