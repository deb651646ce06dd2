// The Analyzer through its window, fetching the page, beside a user's
// pipeline fetching the same page: the tab is built offscreen, Analyze
// runs on a page that a loopback nginx (started here, with its own
// configuration in a temporary folder) serves, and its time from the
// click to the filled word table is set beside the wall time of
//   curl -s URL | sed 's/<[^>]*>/ /g' | tr -cs 'A-Za-z0-9' '\n' | tr A-Z a-z | <sort or mawk count> > /dev/null
// taking turns round after round. The pages are Debian's python3.11-doc
// pages: the largest one (2.4 MB) and the set run together to a size. A
// timer of 5 ms notes the longest stretch in which the window's event loop
// got no turn.
//
//   build/bench/analyzerwindowbench [rounds=5] [megabytes...=1 0 6 20 80]   (0: the largest page)

#include <algorithm>
#include <cstdio>

#include <QAbstractItemView>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "analyzer/analyzertab.h"
#include "bench/analyzerpages.h"
#include "bench/benchsupport.h"
#include "tests/support/testtoolcontext.h"

using namespace AnalyzerPages;
using BenchSupport::median;

namespace {

struct WindowRun
{
    double ms = -1;
    qint64 longestGap = 0;
    int rows = 0;
};

WindowRun analyzeThroughWindow(const QString &url)
{
    TestToolContext tc;
    tc.env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
    tc.env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
    // The largest page is above the default page limit.
    {
        QFile ini(tc.env.resource(QStringLiteral("endpoints.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Network]\r\nPageLimitMB=1024\r\n");
    }
    // No to the save question: the temporary report.
    tc.env.dialogs.answerMessage(MsgAnswer::No);
    AnalyzerTab tab(tc.context);
    tab.resize(900, 700);
    tab.show();
    tab.findChild<QLineEdit *>(QStringLiteral("Text22"))->setText(url);
    QCoreApplication::processEvents();

    WindowRun result;
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] { result.longestGap = std::max(result.longestGap, sinceTick.restart()); });
    QEventLoop untilDone;
    QObject::connect(&tab, &AnalyzerTab::analysisFinished, &untilDone, &QEventLoop::quit);
    QElapsedTimer run;
    ticks.start();
    sinceTick.start();
    run.start();
    tab.findChild<QPushButton *>(QStringLiteral("Command35"))->click();
    if (tab.isRunning())
        untilDone.exec();
    result.ms = double(run.nsecsElapsed()) / 1e6;
    result.longestGap = std::max(result.longestGap, sinceTick.elapsed());
    const auto *table = tab.findChild<QAbstractItemView *>(QStringLiteral("ListView2"));
    result.rows = table && table->model() ? table->model()->rowCount() : -1;
    if (tc.env.dialogs.shown().size() != 1)
    {
        for (const QString &m : tc.env.dialogs.messages())
            std::fprintf(stderr, "message: %s\n", qPrintable(m));
        result.ms = -1; // a message came: the run failed
    }
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 5;
    const QList<double> sizes = sizesFrom(args, 2);

    QTemporaryDir dir;
    // nginx's workers run as another user: they must be able to read the
    // pages.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                          | QFileDevice::ExeGroup);
    QList<Input> inputs;
    if (!makeInputs(sizes, dir.path(), inputs)) {
        std::fprintf(stderr, "no pages under %s (install python3.11-doc)\n", qPrintable(DOCS));
        return 1;
    }

    const quint16 port = BenchSupport::freePort();
    const QString conf = dir.filePath(QStringLiteral("nginx.conf"));
    {
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        const QString t = dir.path();
        file.write(QStringLiteral("daemon off;\nworker_processes 1;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
                                  "events { worker_connections 64; }\n"
                                  "http {\n access_log off;\n types { text/html html; }\n sendfile on;\n"
                                  " client_body_temp_path %1; proxy_temp_path %1; fastcgi_temp_path %1;\n"
                                  " uwsgi_temp_path %1; scgi_temp_path %1;\n"
                                  " server { listen 127.0.0.1:%2; root %1; }\n}\n")
                       .arg(t)
                       .arg(port)
                       .toUtf8());
    }
    QProcess nginx;
    nginx.setProcessChannelMode(QProcess::ForwardedChannels);
    nginx.start(QStringLiteral("/usr/sbin/nginx"), {QStringLiteral("-c"), conf, QStringLiteral("-p"), dir.path()});
    if (!nginx.waitForStarted() || !BenchSupport::waitForPort(port)) {
        std::fprintf(stderr, "nginx did not start (nginx-light)\n");
        return 1;
    }

    std::printf("%d rounds each, taking turns; medians of wall times: the tab from the click to the shown table,\n"
                "the pipelines as whole processes (curl fetching the page, counts to /dev/null)\n",
                rounds);
    std::printf("%-24s %7s %10s %9s %9s %7s %8s %8s\n", "input", "MB", "window ms", "sort ms", "mawk ms", "ratio",
                "gap ms", "rows");
    int status = 0;
    for (const Input &input : inputs) {
        const QString url =
            QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(QFileInfo(input.path).fileName());
        QList<double> ours;
        QList<QList<double>> theirs(std::size(PIPELINES));
        qint64 gap = 0;
        int rows = 0;
        for (int r = 0; r < rounds && status == 0; ++r) {
            const WindowRun w = analyzeThroughWindow(url);
            if (w.ms < 0) {
                std::fprintf(stderr, "the analysis of %s failed\n", qPrintable(url));
                status = 1;
                break;
            }
            ours << w.ms;
            gap = std::max(gap, w.longestGap);
            rows = w.rows;
            for (size_t p = 0; p < std::size(PIPELINES); ++p) {
                const double t = pipelineMs(pipelineOnUrl(PIPELINES[p]), url);
                if (t < 0) {
                    std::fprintf(stderr, "the %s pipeline failed on %s\n", PIPELINES[p].name, qPrintable(url));
                    status = 1;
                    break;
                }
                theirs[p] << t;
            }
        }
        if (status != 0)
            break;
        const double a = median(ours);
        const double sortMs = median(theirs[0]);
        const double mawkMs = median(theirs[1]);
        std::printf("%-24s %7.1f %10.1f %9.1f %9.1f %7.2f %8lld %8d\n", qPrintable(input.name),
                    megabytesOf(input.path), a, sortMs, mawkMs, a / std::min(sortMs, mawkMs),
                    static_cast<long long>(gap), rows);
        std::fflush(stdout);
    }
    std::printf("ratio: the window's run / the faster pipeline (below 1 is faster); gap: the longest time the\n"
                "window's event loop got no turn, over all rounds\n");
    nginx.terminate();
    nginx.waitForFinished(5000);
    return status;
}
