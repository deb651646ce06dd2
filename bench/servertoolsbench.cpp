// The server tools against their command-line peers on loopback: Web
// Monitor checks of a 90 KB and a 1.7 MB page beside curl on one kept-alive
// connection, and Ping of 127.0.0.1 beside `ping -c 26`.
//
// Web Monitor: the pages are served by nginx (started here on a free
// loopback port with a configuration of its own, keep-alive without a
// request limit) or by a site you name. Both sides keep one connection:
// curl fetches its URLs in one process (`curl -K`), the tool checks with a
// pause of 0. They take turns of 20 checks: a curl turn, a turn of the run
// without a window, a turn of the tab (shown, on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise: rows, repaints and all), and
// again; five turns of each side make a round of 100 checks per side. Short
// turns let every side sample the same moments of the machine: a 1.7 MB
// transfer on loopback runs at about 0.4 ms or about 1 ms, for curl as for
// the tool, and a stretch of either lasts about as long as 100 checks. The
// tab's run goes on over all its turns (the others wait in its pause), so
// its list grows as a long run's does. Two measures per side:
//  - wall time per check: the tab's and the run's from the end of one
//    check to the end of the check 20 later, summed over the round; curl's
//    is the process time of 21 URLs less that of 1 URL (no start-up, no
//    connect), summed likewise; over 100;
//  - the figure: the tool's "Time taken" cells against curl's own
//    %{time_total} of each request (each turn's first, connecting request
//    of curl and of the run left out).
// Medians over each round's 100 checks, then over the rounds; the ratios
// are tool ÷ curl (below 1 is faster).
//
// Where the client runs beside nginx's worker moves the figures too, so
// every side runs under the same placement, chosen here: this process (the
// tab and the run) and the curl processes it starts on one CPU, nginx's
// worker on another ("apart") or on that same CPU ("together"). The rounds
// take both placements in turns (apart, together, apart, ...), and each
// placement gets its own table and goals. SERVERTOOLS_CPUS=N,C names
// nginx's CPU and the clients' (default: the last two this process may
// use).
//
//   bench/servertools.sh [rounds per placement=5] [ping rounds=3] [site]
//
// With a site (such as http://127.0.0.1:8088/, the documentation served by
// a web server of your own) the pages library/traceback.html and
// genindex-all.html are fetched from there instead of the pages placed for
// this run's nginx.

#include "bench/benchsupport.h"
#include "servertools/pingtab.h"
#include "servertools/webmonitorrun.h"
#include "servertools/webmonitortab.h"
#include "tests/support/testtoolcontext.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sched.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace {

using BenchSupport::freePort;
using BenchSupport::median;
using BenchSupport::waitForPort;

const QString DOCS = QStringLiteral("/usr/share/doc/python3.11/html/");
// Each side's checks of a round, taken in TURNS turns of TURN checks.
constexpr int TURN = 20;
constexpr int TURNS = 5;
constexpr int BLOCK = TURN * TURNS;

// The CPUs nginx's worker and the clients run on (-1: not pinned).
struct Cpus
{
    int nginx = -1;
    int client = -1;
};

Cpus chooseCpus()
{
    Cpus cpus;
    const QByteArray named = qgetenv("SERVERTOOLS_CPUS");
    if (!named.isEmpty()) {
        const QList<QByteArray> parts = named.split(',');
        if (parts.size() == 2) {
            cpus.nginx = parts[0].toInt();
            cpus.client = parts[1].toInt();
        }
        return cpus;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return cpus;
    QList<int> usable;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            usable << cpu;
    if (usable.size() >= 2) {
        cpus.nginx = usable.last();
        cpus.client = usable[usable.size() - 2];
    }
    return cpus;
}

// Pins a process (0: the calling thread, and what it starts from then on).
bool pin(pid_t pid, int cpu)
{
    if (cpu < 0)
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(pid, sizeof set, &set) == 0;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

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

// nginx in the foreground, one process, serving root on 127.0.0.1:port.
//
// Without tcp_nopush: with it (TCP_CORK around sendfile), a connection
// that lives through the rounds, as the tab's does, met a stall of 40 ms
// at the same check of every round with nginx on the clients' CPU: nginx
// sent 61,682 of the page's 93,931 bytes and held the rest until the
// client's delayed acknowledgement, with the client's window open. A plain
// socket client kept alive through the same turns met it at the same
// checks, and curl's connections, new at every turn, never did, so the
// tab was measured against a server that treated its connection worse.
bool startNginx(QProcess &nginx, const QString &prefix, const QString &root, quint16 port, int cpu)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (program.isEmpty())
        return false;
    QFile conf(prefix + QStringLiteral("/nginx.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    conf.write(QStringLiteral("daemon off;\nmaster_process off;\nworker_processes 1;\n"
                              "error_log %1/error.log;\npid %1/nginx.pid;\n"
                              "events { worker_connections 64; }\n"
                              "http {\n  access_log off;\n  sendfile on;\n"
                              "  keepalive_requests 1000000;\n  keepalive_timeout 600s;\n"
                              "  client_body_temp_path %1/body;\n"
                              "  types { text/html html; }\n  default_type application/octet-stream;\n"
                              "  server { listen 127.0.0.1:%2; root %3; }\n}\n")
                   .arg(prefix)
                   .arg(port)
                   .arg(root)
                   .toUtf8());
    conf.close();
    nginx.setProgram(program);
    nginx.setArguments({QStringLiteral("-p"), prefix, QStringLiteral("-c"), conf.fileName(), QStringLiteral("-e"),
                        prefix + QStringLiteral("/error.log")});
    nginx.setStandardOutputFile(QProcess::nullDevice());
    nginx.setStandardErrorFile(prefix + QStringLiteral("/stderr.log"));
    nginx.setChildProcessModifier([cpu] { pin(0, cpu); });
    nginx.start();
    return nginx.waitForStarted(5000) && waitForPort(port);
}

// One curl process fetching url `count` times on one connection; its
// wall time in ms, and each request's own %{time_total} in ms.
struct CurlRun
{
    double wallMs = 0;
    QList<double> totalsMs;
};

CurlRun curlRun(const QString &config, int count)
{
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-K"), config, QStringLiteral("-w"),
                                        QStringLiteral("%{time_total}\\n")});
    curl.waitForFinished(120000);
    CurlRun run;
    run.wallMs = double(clock.nsecsElapsed()) / 1e6;
    const QStringList lines = QString::fromLatin1(curl.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines)
        run.totalsMs << line.toDouble() * 1000;
    if (run.totalsMs.size() != count)
        std::fprintf(stderr, "curl gave %lld figures for %d requests\n", static_cast<long long>(run.totalsMs.size()),
                     count);
    return run;
}

bool writeCurlConfig(const QString &path, const QString &url, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < count; ++i)
        file.write(QStringLiteral("url = \"%1\"\noutput = \"/dev/null\"\n").arg(url).toUtf8());
    return true;
}

// Per round: wall time per check and the median figure, in ms.
struct Side
{
    QList<double> wallMs;
    QList<double> figureMs;
};

struct PageFigures
{
    Side tab;
    Side run;
    Side curl;
};

// The placements the rounds take in turns: nginx's worker on its own CPU,
// then on the clients' CPU (only "as it comes" for a site of your own).
struct Placements
{
    pid_t nginxPid = 0;
    Cpus cpus;
    QStringList names;
};

struct MonitorFigures
{
    QList<PageFigures> byPlacement;
    qsizetype tabRows = 0;
};

// What one round of one side comes to: its turns' wall time and each
// check's figure, pooled.
struct Turns
{
    double wallMs = 0;
    QList<double> figuresMs;

    void close(Side &side)
    {
        side.wallMs << wallMs / BLOCK;
        side.figureMs << median(figuresMs);
        *this = {};
    }
};

// One turn of curl: 1 URL, then 1 + TURN (the first connects).
void curlTurn(const QString &one, const QString &many, Turns &turns)
{
    const CurlRun single = curlRun(one, 1);
    const CurlRun block = curlRun(many, TURN + 1);
    turns.wallMs += block.wallMs - single.wallMs;
    turns.figuresMs << block.totalsMs.mid(1);
}

QList<double> takenMs(const QList<WebMonitorRow> &rows, qsizetype from, qsizetype count)
{
    QList<double> out;
    for (qsizetype i = from; i < from + count && i < rows.size(); ++i)
        out << QLocale().toDouble(rows[i].taken) * 1000;
    return out;
}

// One turn of the run without a window: a check that connects, then TURN.
void runTurn(const QString &url, Turns &turns)
{
    TestToolContext tc;
    for (const char *name : {"UseLargePic", "UseSmallPic"})
        tc.env.registry.saveSetting(QString::fromLatin1(name), QStringLiteral("0"));
    WebMonitorRun run(tc.context.services, tc.context.commonDialog);
    tc.context.prepareHttp(run.http());
    run.setReportSetup({url, false, false});
    int checks = 0;
    QElapsedTimer clock;
    QObject::connect(&run, &WebMonitorRun::pauseStarted, &run, [&] {
        if (++checks == 1)
            clock.start();
        else if (checks == TURN + 1) {
            turns.wallMs += double(clock.nsecsElapsed()) / 1e6;
            run.stop();
        }
    });
    QEventLoop done;
    QObject::connect(&run, &WebMonitorRun::finished, &done, &QEventLoop::quit);
    run.start(url, 0);
    if (run.running())
        done.exec();
    turns.figuresMs << takenMs(run.rows(), 1, TURN);
}

MonitorFigures monitor(const QString &url, int rounds, const QString &scratch, const Placements &placements)
{
    MonitorFigures all;
    const qsizetype modes = placements.names.size();
    all.byPlacement.resize(modes);
    const int turnsInAll = rounds * int(modes) * TURNS;
    const QString one = scratch + QStringLiteral("/curl1.cfg");
    const QString many = scratch + QStringLiteral("/curlturn.cfg");
    if (!writeCurlConfig(one, url, 1) || !writeCurlConfig(many, url, TURN + 1))
        return all;

    TestToolContext tc;
    for (const char *name : {"UseLargePic", "UseSmallPic"})
        tc.env.registry.saveSetting(QString::fromLatin1(name), QStringLiteral("0"));
    WebMonitorTab tab(tc.context);
    tab.resize(1000, 600);
    tab.show();
    int checks = 0;
    int turn = 0;
    QElapsedTimer clock;
    double tabWallMs = 0;
    Turns curlTurns;
    Turns runTurns;
    QList<qsizetype> turnStarts;
    // Check 1 connects; each TURN checks later a turn of the tab ends, and
    // the other two sides take theirs, under the next turn's placement,
    // before the next one begins. A round is TURNS turns of each side under
    // one placement; the placements take the rounds in turns.
    const auto placementOf = [&](int t) { return (t / TURNS) % modes; };
    QObject::connect(&tab, &WebMonitorTab::pauseStarted, &tab, [&] {
        ++checks;
        if ((checks - 1) % TURN != 0)
            return;
        if (checks > 1) {
            tabWallMs += double(clock.nsecsElapsed()) / 1e6;
            ++turn;
            if (turn % TURNS == 0) {
                PageFigures &figures = all.byPlacement[placementOf(turn - 1)];
                figures.tab.wallMs << tabWallMs / BLOCK;
                tabWallMs = 0;
                curlTurns.close(figures.curl);
                runTurns.close(figures.run);
            }
        }
        if (turn == turnsInAll) {
            QTimer::singleShot(0, &tab, [&tab] { tab.findChild<QPushButton *>(QStringLiteral("bStop"))->click(); });
            return;
        }
        if (placements.nginxPid > 0)
            pin(placements.nginxPid, placementOf(turn) == 0 ? placements.cpus.nginx : placements.cpus.client);
        curlTurn(one, many, curlTurns);
        runTurn(url, runTurns);
        turnStarts << checks;
        clock.start();
    });
    tab.findChild<QLineEdit *>(QStringLiteral("tURL"))->setText(url);
    tab.findChild<QLineEdit *>(QStringLiteral("tWait"))->setText(QStringLiteral("0"));
    QEventLoop done;
    QObject::connect(&tab, &WebMonitorTab::runFinished, &done, &QEventLoop::quit);
    tab.findChild<QPushButton *>(QStringLiteral("bStart"))->click();
    if (tab.running())
        done.exec();
    // The figures as the list shows them.
    const QTreeWidget *list = tab.findChild<QTreeWidget *>(QStringLiteral("ListView4"));
    all.tabRows = list->topLevelItemCount();
    QList<double> taken;
    for (qsizetype t = 0; t < turnStarts.size(); ++t) {
        const qsizetype from = turnStarts[t];
        for (qsizetype row = from; row < from + TURN && row < list->topLevelItemCount(); ++row)
            taken << QLocale().toDouble(list->topLevelItem(int(row))->text(2)) * 1000;
        if ((t + 1) % TURNS == 0) {
            all.byPlacement[placementOf(int(t))].tab.figureMs << median(taken);
            taken.clear();
        }
    }
    return all;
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


// The rounds side by side, their medians and the goals: through the
// window at most twice curl's wall time per check, the figure within 10 %
// of curl's own.
bool printPlacement(const QString &placement, const PageFigures &f)
{
    std::printf("  placement: %s\n", qPrintable(placement));
    std::printf("         wall ms per check                     |  figure ms (Time taken / time_total)\n");
    std::printf("  round   tab    run   curl  tab/curl run/curl |   tab    run   curl  tab/curl run/curl\n");
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const qsizetype rounds = std::min({f.tab.wallMs.size(), f.run.wallMs.size(), f.curl.wallMs.size(),
                                       f.tab.figureMs.size(), f.run.figureMs.size(), f.curl.figureMs.size()});
    QList<double> wallRatios, runWallRatios, figureRatios, runFigureRatios;
    for (qsizetype r = 0; r < rounds; ++r) {
        wallRatios << ratio(f.tab.wallMs[r], f.curl.wallMs[r]);
        runWallRatios << ratio(f.run.wallMs[r], f.curl.wallMs[r]);
        figureRatios << ratio(f.tab.figureMs[r], f.curl.figureMs[r]);
        runFigureRatios << ratio(f.run.figureMs[r], f.curl.figureMs[r]);
        std::printf("  %5lld %6.3f %6.3f %6.3f %7.2fx %7.2fx | %6.3f %6.3f %6.3f %7.2fx %7.2fx\n",
                    static_cast<long long>(r + 1), f.tab.wallMs[r], f.run.wallMs[r], f.curl.wallMs[r], wallRatios[r],
                    runWallRatios[r], f.tab.figureMs[r], f.run.figureMs[r], f.curl.figureMs[r], figureRatios[r],
                    runFigureRatios[r]);
    }
    const double wall = median(wallRatios);
    const double figure = median(figureRatios);
    std::printf("  median %6.3f %6.3f %6.3f %7.2fx %7.2fx | %6.3f %6.3f %6.3f %7.2fx %7.2fx\n", median(f.tab.wallMs),
                median(f.run.wallMs), median(f.curl.wallMs), wall, median(runWallRatios), median(f.tab.figureMs),
                median(f.run.figureMs), median(f.curl.figureMs), figure, median(runFigureRatios));
    const bool wallOk = rounds > 0 && wall <= 2.0;
    const bool figureOk = rounds > 0 && figure >= 0.9 && figure <= 1.1;
    std::printf("  goals: wall through the window <= 2x curl: %s; figure within 10 %% of curl's: %s (%+.1f %%)\n",
                wallOk ? "yes" : "NO", figureOk ? "yes" : "NO", (figure - 1) * 100);
    return wallOk && figureOk;
}

bool printMonitor(const char *name, const MonitorFigures &all, const Placements &placements)
{
    std::printf("Web Monitor, %s: rounds of %d checks per side in turns of %d, one kept-alive connection each, %lld "
                "rounds per placement (tab shown on the %s platform, %lld rows at the end)\n",
                name, BLOCK, TURN,
                static_cast<long long>(all.byPlacement.isEmpty() ? 0 : all.byPlacement.first().curl.wallMs.size()),
                qPrintable(QGuiApplication::platformName()), static_cast<long long>(all.tabRows));
    bool ok = !all.byPlacement.isEmpty();
    for (qsizetype p = 0; p < all.byPlacement.size(); ++p)
        ok = printPlacement(placements.names.value(p), all.byPlacement[p]) && ok;
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    // Pinned before any thread starts: the tab, the run and every curl
    // process started from here run on this CPU.
    Placements placements;
    placements.cpus = chooseCpus();
    const bool pinned = pin(0, placements.cpus.client);
    // Offscreen unless told otherwise (QT_QPA_PLATFORM=xcb under an X
    // server paints and sends the same pixels to it as well).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int pingRounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString site = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    std::printf("load average at the start: %s (%ld cores)\n", qPrintable(loadAverage()), sysconf(_SC_NPROCESSORS_ONLN));
    if (pinned)
        std::printf("tab, run and curl on CPU %d; nginx's worker on CPU %d (apart) or %d (together)\n",
                    placements.cpus.client, placements.cpus.nginx, placements.cpus.client);
    else
        std::printf("not pinned: the placements are as the scheduler makes them\n");

    QTemporaryDir dir;
    QProcess nginx;
    QString small;
    QString large;
    if (!site.isEmpty()) {
        const QString base = site.endsWith(u'/') ? site : site + u'/';
        small = base + QStringLiteral("library/traceback.html");
        large = base + QStringLiteral("genindex-all.html");
    } else {
        const QString root = dir.filePath(QStringLiteral("root"));
        const bool placed =
            QDir().mkpath(root)
            && placePage(DOCS + QStringLiteral("library/traceback.html"), 93689, root + QStringLiteral("/page90.html"))
            && placePage(DOCS + QStringLiteral("genindex-all.html"), 1684486, root + QStringLiteral("/page1700.html"));
        if (!placed) {
            std::fprintf(stderr, "the pages could not be written\n");
            return 1;
        }
        const quint16 port = freePort();
        if (!startNginx(nginx, dir.path(), root, port, pinned ? placements.cpus.nginx : -1)) {
            std::fprintf(stderr, "nginx did not start (is it installed?); name a site of your own instead\n");
            return 1;
        }
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        small = base + QStringLiteral("page90.html");
        large = base + QStringLiteral("page1700.html");
    }

    if (pinned && site.isEmpty()) {
        placements.nginxPid = pid_t(nginx.processId());
        placements.names = {QStringLiteral("apart (nginx on CPU %1, clients on CPU %2)")
                                .arg(placements.cpus.nginx)
                                .arg(placements.cpus.client),
                            QStringLiteral("together (nginx and clients on CPU %1)").arg(placements.cpus.client)};
    } else {
        placements.names = {pinned ? QStringLiteral("clients on CPU %1, the server as it is").arg(placements.cpus.client)
                                   : QStringLiteral("as the scheduler makes it")};
    }

    const MonitorFigures smallFigures = monitor(small, rounds, dir.path(), placements);
    const MonitorFigures largeFigures = monitor(large, rounds, dir.path(), placements);
    if (nginx.state() != QProcess::NotRunning) {
        nginx.terminate();
        nginx.waitForFinished(5000);
    }

    QList<double> peer;
    QList<double> tool;
    for (int round = 0; round < pingRounds; ++round) {
        peer << pingPeer();
        tool << pingTool();
    }

    const bool smallOk = printMonitor("90 KB page", smallFigures, placements);
    const bool largeOk = printMonitor("1.7 MB page", largeFigures, placements);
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
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
    std::printf("aims met: Web Monitor 90 KB %s, 1.7 MB %s, Ping %s\n", smallOk ? "yes" : "NO",
                largeOk ? "yes" : "NO", pingOk ? "yes" : "NO");
    return 0;
}
