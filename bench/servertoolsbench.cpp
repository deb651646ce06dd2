// The server tools against their command-line peers on loopback, in one
// run: Web Monitor checks of a 90 KB and a 1.7 MB page beside
// `curl -w '%{time_total}'` on the same URLs, and Ping of 127.0.0.1
// beside `ping -c 26`. Each side reports its own measure of the transfer
// or the round trip (the tool's "Time taken" cells, curl's and ping's own
// figures), and the sides take turns: one curl run in the pause after
// every check, ping and the tool by turns. The pages are the documentation
// site's own where it is installed, served by Python's http.server, so
// both clients face the same peer and open a fresh connection each time.
//
//   bench/servertools.sh [rows=1000] [ping rounds=3] [site]
//
// With a site (such as http://127.0.0.1:8088/, the documentation served by
// a web server of your own) the pages library/traceback.html and
// genindex-all.html are fetched from there instead.

#include "bench/benchsupport.h"
#include "servertools/pingtab.h"
#include "servertools/webmonitortab.h"
#include "tests/support/testtoolcontext.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace {

using BenchSupport::freePort;
using BenchSupport::waitForPort;
using BenchSupport::median;

const QString DOCS = QStringLiteral("/usr/share/doc/python3.11/html/");

// The documentation page when it is there, else a page of that size.
bool placePage(const QString &source, qint64 size, const QString &target)
{
    if (QFile::exists(source))
        return QFile::copy(source, target);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray page = "<html><body>";
    while (page.size() < size)
        page += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n";
    page.resize(size - 14);
    return file.write(page + "</body></html>") > 0;
}

double curlSeconds(const QString &url)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                        QStringLiteral("-w"), QStringLiteral("%{time_total}"), url});
    curl.waitForFinished(30000);
    return QString::fromLatin1(curl.readAllStandardOutput()).trimmed().toDouble();
}

struct MonitorFigures
{
    QList<double> tool;
    QList<double> curl;
};

// rows checks of url with no pause, one curl run in each pause.
MonitorFigures monitor(const QString &url, int rows)
{
    TestToolContext tc;
    for (const char *name : {"UseLargePic", "UseSmallPic"})
        tc.env.registry.saveSetting(QString::fromLatin1(name), QStringLiteral("0"));
    WebMonitorTab tab(tc.context);
    tab.resize(1000, 600);
    tab.show();
    MonitorFigures figures;
    int checks = 0;
    QObject::connect(&tab, &WebMonitorTab::pauseStarted, &tab, [&] {
        figures.curl << curlSeconds(url);
        if (++checks == rows)
            QTimer::singleShot(0, &tab, [&tab] { tab.findChild<QPushButton *>(QStringLiteral("bStop"))->click(); });
    });
    tab.findChild<QLineEdit *>(QStringLiteral("tURL"))->setText(url);
    tab.findChild<QLineEdit *>(QStringLiteral("tWait"))->setText(QStringLiteral("0"));
    QEventLoop done;
    QObject::connect(&tab, &WebMonitorTab::runFinished, &done, &QEventLoop::quit);
    tab.findChild<QPushButton *>(QStringLiteral("bStart"))->click();
    if (tab.running())
        done.exec();
    const QTreeWidget *list = tab.findChild<QTreeWidget *>(QStringLiteral("ListView4"));
    for (int i = 0; i + 1 < list->topLevelItemCount(); ++i)
        figures.tool << list->topLevelItem(i)->text(2).toDouble();
    return figures;
}

// One ping run of 26 probes; milliseconds per answered probe.
QList<double> pingPeer()
{
    QProcess ping;
    ping.start(QStringLiteral("ping"), {QStringLiteral("-c"), QStringLiteral("26"), QStringLiteral("-i"),
                                        QStringLiteral("0.2"), QStringLiteral("127.0.0.1")});
    ping.waitForFinished(30000);
    QList<double> times;
    static const QRegularExpression TIME(QStringLiteral("time=([0-9.]+) ms"));
    auto matches = TIME.globalMatch(QString::fromLatin1(ping.readAllStandardOutput()));
    while (matches.hasNext())
        times << matches.next().captured(1).toDouble();
    return times;
}

QList<double> pingTool()
{
    TestToolContext tc;
    for (const char *name : {"UseLargePic", "UseSmallPic"})
        tc.env.registry.saveSetting(QString::fromLatin1(name), QStringLiteral("0"));
    PingTab tab(tc.context);
    tab.show();
    auto *host = tab.findChild<QLineEdit *>(QStringLiteral("tHostName"));
    tab.findChild<QLineEdit *>(QStringLiteral("tInterval"))->setText(QStringLiteral("200"));
    host->setText(QStringLiteral("127.0.0.1"));
    tab.findChild<QPushButton *>(QStringLiteral("Command37"))->click();
    QElapsedTimer timer;
    timer.start();
    QApplication::processEvents();
    while (!host->isEnabled() && timer.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QList<double> times;
    const QTreeWidget *list = tab.findChild<QTreeWidget *>(QStringLiteral("lTrack"));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        bool ok = false;
        const double seconds = list->topLevelItem(i)->text(1).section(u' ', 0, 0).toDouble(&ok);
        if (ok)
            times << seconds * 1000;
    }
    return times;
}

// Rows in buckets of a hundred: the tool's and curl's medians, and whether
// the tool keeps within 1.5x curl's time plus 1 ms.
bool printMonitor(const char *name, const MonitorFigures &f)
{
    std::printf("Web Monitor, %s: %lld rows, medians per hundred rows (ms)\n", name,
                static_cast<long long>(f.tool.size()));
    std::printf("  rows        tool     curl    ratio  within 1.5x+1ms\n");
    bool within = true;
    for (qsizetype from = 0; from < f.tool.size(); from += 100) {
        const qsizetype count = std::min<qsizetype>(100, f.tool.size() - from);
        const double tool = median(f.tool.mid(from, count)) * 1000;
        const double curl = median(f.curl.mid(from, count)) * 1000;
        const bool ok = tool <= 1.5 * curl + 1.0;
        within = within && ok;
        std::printf("  %4lld-%-4lld %7.3f  %7.3f  %6.2fx  %s\n", static_cast<long long>(from + 1),
                    static_cast<long long>(from + count), tool, curl, curl > 0 ? tool / curl : 0.0,
                    ok ? "yes" : "NO");
    }
    return within;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int pingRounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    const QString site = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (!site.isEmpty()) {
        const QString base = site.endsWith(u'/') ? site : site + u'/';
        const MonitorFigures small = monitor(base + QStringLiteral("library/traceback.html"), rows);
        const MonitorFigures large = monitor(base + QStringLiteral("genindex-all.html"), rows);
        const bool smallOk = printMonitor("library/traceback.html", small);
        const bool largeOk = printMonitor("genindex-all.html", large);
        std::printf("aims met: Web Monitor %s %s\n", smallOk ? "yes" : "NO", largeOk ? "yes" : "NO");
        return 0;
    }

    QTemporaryDir dir;
    if (!placePage(DOCS + QStringLiteral("library/traceback.html"), 93689, dir.filePath(QStringLiteral("page90.html")))
        || !placePage(DOCS + QStringLiteral("genindex-all.html"), 1684486, dir.filePath(QStringLiteral("page1700.html")))) {
        std::fprintf(stderr, "the pages could not be written\n");
        return 1;
    }
    const quint16 port = freePort();
    QProcess server;
    server.setProgram(QStringLiteral("python3"));
    server.setArguments({QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port),
                         QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                         dir.path()});
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start();
    if (!waitForPort(port)) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);

    const MonitorFigures small = monitor(base + QStringLiteral("page90.html"), rows);
    const MonitorFigures large = monitor(base + QStringLiteral("page1700.html"), rows);
    server.terminate();
    server.waitForFinished(2000);

    QList<double> peer;
    QList<double> tool;
    for (int round = 0; round < pingRounds; ++round) {
        peer << pingPeer();
        tool << pingTool();
    }

    const bool smallOk = printMonitor("90 KB page", small);
    const bool largeOk = printMonitor("1.7 MB page", large);
    const double peerMs = median(peer);
    const double toolMs = median(tool);
    const bool pingOk = !tool.isEmpty() && toolMs <= peerMs + 0.5;
    std::printf("Ping 127.0.0.1, %d rounds of 26 probes, interval 200 ms (medians)\n", pingRounds);
    std::printf("  ping -c 26   %7.3f ms  (%lld replies, max %.3f ms)\n", peerMs, static_cast<long long>(peer.size()),
                peer.isEmpty() ? 0.0 : *std::max_element(peer.begin(), peer.end()));
    std::printf("  Ping tab     %7.3f ms  (%lld replies, max %.3f ms)  %.2fx ping, %+.3f ms; within 0.5 ms: %s\n",
                toolMs, static_cast<long long>(tool.size()),
                tool.isEmpty() ? 0.0 : *std::max_element(tool.begin(), tool.end()), peerMs > 0 ? toolMs / peerMs : 0.0,
                toolMs - peerMs, pingOk ? "yes" : "NO");
    std::printf("aims met: Web Monitor 90 KB %s, 1.7 MB %s, Ping %s\n", smallOk ? "yes" : "NO",
                largeOk ? "yes" : "NO", pingOk ? "yes" : "NO");
    return 0;
}
