// Analyses generated pages of 1, 5 and 20 MB end to end (the file read and
// decoded, the sections, the page copy, the word list, the body count, the
// finished Analysis Report) and, in the same run on the same file, the
// plain word-count pipeline
//   tr -cs 'A-Za-z' '\n' | tr A-Z a-z | sort | uniq -c | sort -rn
// (in the C locale, its fastest), and prints the median wall times.
//
//   build/bench/analyzerbench [rounds=3] [megabytes...=1 5 20]
//
// With ANALYZERBENCH_KEEP set the pages and reports stay in the folder it
// names at the end.

#include "analyzer/pageanalysis.h"
#include "analyzer/wordtable.h"
#include "platform/appsettings.h"
#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "platform/endpoints.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shellservice.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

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

// A page that looks like a long article site: a head with title, META tags,
// a script and a style block, then sections of headings, paragraphs with
// links, emphasis, entities and images, lists and tables, in lines of
// about a hundred characters. Words follow a Zipf-like spread over a
// vocabulary of a few thousand, some with accents.
QByteArray makePage(qint64 bytes, quint32 seed)
{
    QRandomGenerator random(seed);
    const QList<QByteArray> syllables = {"ka", "lo", "mi", "ren", "to", "sa", "vel", "dor", "an", "is", "qu",
                                         "ber", "ti", "ne", "ga", "ro", "ul", "cé", "mé", "pa", "st", "or"};
    QList<QByteArray> vocabulary;
    for (int i = 0; i < 6000; ++i) {
        QByteArray w;
        const int n = 1 + int(random.bounded(4));
        for (int s = 0; s < n; ++s)
            w += syllables.at(int(random.bounded(syllables.size())));
        vocabulary << w;
    }
    const auto word = [&] {
        // Small indices far more often than large ones.
        const double u = random.generateDouble();
        const int i = int(std::min<double>(vocabulary.size() - 1, std::pow(vocabulary.size(), u) - 1));
        return vocabulary.at(i);
    };
    const auto sentence = [&](int words) {
        QByteArray s;
        for (int i = 0; i < words; ++i) {
            QByteArray w = word();
            if (i == 0)
                w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
            s += w;
            const quint32 r = random.bounded(100);
            if (r < 6)
                s += ",";
            if (i + 1 < words)
                s += (r >= 6 && r < 9) ? " <b>" + word() + "</b> " : " ";
        }
        return s + ". ";
    };

    QByteArray page = "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
                      "<title>The Garden Journal - Articles and Notes</title>\r\n"
                      "<meta name=\"keywords\" content=\"garden, journal, plants, seeds, tools, soil\">\r\n"
                      "<meta name=\"description\" content=\"Long articles about gardens, plants and tools.\">\r\n"
                      "<style>body { font-family: Georgia, serif } .note { color: #555 }</style>\r\n"
                      "<script>window.analytics = { id: 'UA-000', track: function (e) { return e; } };</script>\r\n"
                      "</head>\r\n<body>\r\n";
    int section = 0;
    while (page.size() < bytes) {
        ++section;
        page += "<h2>" + sentence(4) + "</h2>\r\n";
        for (int p = 0; p < 6; ++p) {
            page += "<p>";
            QByteArray line;
            for (int s = 0; s < 5; ++s) {
                line += sentence(6 + int(random.bounded(10)));
                if (line.size() > 90) {
                    page += line + "\r\n";
                    line.clear();
                }
            }
            page += line + "<a href=\"/article/" + QByteArray::number(section) + "\">" + word()
                    + "</a> &amp; more&nbsp;notes.</p>\r\n";
        }
        page += "<img src=\"/img/" + QByteArray::number(section) + ".jpg\" alt=\"" + sentence(3) + "\">\r\n";
        page += "<ul>\r\n";
        for (int i = 0; i < 4; ++i)
            page += "<li>" + sentence(5) + "</li>\r\n";
        page += "</ul>\r\n<table><tr><td>" + word() + "</td><td>" + QByteArray::number(random.bounded(1000))
                + "</td></tr></table>\r\n";
        if (section % 10 == 0)
            page += "<h3>" + sentence(3) + "</h3>\r\n<!-- section " + QByteArray::number(section) + " -->\r\n";
    }
    page += "</body>\r\n</html>\r\n";
    return page;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// File to finished report, as the Analyze command does it for a local page.
double analyse(const Services &services, const QString &pagePath, const QString &reportPath, int *rows)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(pagePath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QString text = TextCodec::decodePage(file.readAll());
    file.close();

    WordTable table;
    PageAnalysis analysis(services, table);
    PageAnalysisJob job;
    job.pageName = pagePath;
    job.reportPath = reportPath;
    job.tagPairs = {{QStringLiteral("<b>"), QStringLiteral("</b>")}};
    job.body.ignoreWords = {QStringLiteral("the"), QStringLiteral("and")};
    job.body.ignoreNumbers = true;
    if (const AnalyzerError e = analysis.run(text, job)) {
        std::fprintf(stderr, "analysis failed: %d %s\n", e.number, qPrintable(e.description));
        return -1;
    }
    *rows = int(table.rows().size());
    return double(timer.nsecsElapsed()) / 1e6;
}

double pipeline(const QString &pagePath, const QString &outPath)
{
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    sh.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    sh.start(QStringLiteral("sh"),
             {QStringLiteral("-c"), QStringLiteral("tr -cs 'A-Za-z' '\\n' < \"$0\" | tr A-Z a-z | sort | uniq -c | "
                                                   "sort -rn > \"$1\""),
              pagePath, outPath});
    sh.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 3;
    QList<int> sizes;
    for (int i = 2; i < args.size(); ++i)
        sizes << args.at(i).toInt();
    if (sizes.isEmpty())
        sizes = {1, 5, 20};

    QTemporaryDir dir;
    const bool keep = qEnvironmentVariableIsSet("ANALYZERBENCH_KEEP");
    dir.setAutoRemove(!keep);
    QDir().mkpath(dir.filePath(QStringLiteral("Resources")));
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    AppPaths paths(dir.path(), dir.filePath(QStringLiteral("config")));
    Registry registry(paths.registryFile());
    registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
    registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
    AppSettings appSettings(paths.appSettingsFile());
    Endpoints endpoints(dir.filePath(QStringLiteral("Resources/endpoints.ini")), QString());
    SilentDialogs dialogs;
    ShellService shell;
    const Services services{paths, registry, appSettings, endpoints, dialogs, shell};

    std::printf("%6s %12s %12s %8s %14s %8s\n", "MB", "analysis ms", "pipeline ms", "ratio", "analysis ms/MB", "rows");
    for (const int mb : sizes) {
        const QString pagePath = dir.filePath(QStringLiteral("page%1.html").arg(mb));
        {
            QFile out(pagePath);
            out.open(QIODevice::WriteOnly);
            out.write(makePage(qint64(mb) * 1024 * 1024, 20061 + mb));
        }
        QList<double> ours;
        QList<double> theirs;
        int rows = 0;
        for (int r = 0; r < rounds; ++r) {
            ours << analyse(services, pagePath, paths.resourceFile(QStringLiteral("tmp_analysis.html")), &rows);
            theirs << pipeline(pagePath, dir.filePath(QStringLiteral("counts.txt")));
        }
        const double a = median(ours);
        const double p = median(theirs);
        std::printf("%6d %12.0f %12.0f %8.2f %14.1f %8d\n", mb, a, p, a / p, a / mb, rows);
        std::fflush(stdout);
    }
    if (keep)
        std::printf("kept in %s\n", qPrintable(dir.path()));
    return 0;
}
