#include "optimizer/optimizerrun.h"

#include "platform/httpcontrol.h"
#include "platform/textfile.h"
#include "promotion/positionflags.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testtoolcontext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace {

const QString QUESTION_START = QStringLiteral("This page has not responded for ");

QByteArray competingPage(int n)
{
    return QStringLiteral("<html><head><title>Site %1 widgets</title></head><body><p>%2</p></body></html>")
        .arg(n)
        .arg(QStringLiteral("widgets ").repeated(n))
        .toUtf8();
}

TestHttpServer::Response slow(const QByteArray &body, int delayMs)
{
    TestHttpServer::Response response;
    response.body = body;
    response.delayMs = delayMs;
    return response;
}

int questionsIn(const QStringList &messages)
{
    int n = 0;
    for (const QString &text : messages)
        n += text.startsWith(QUESTION_START) ? 1 : 0;
    return n;
}

} // namespace

// The Compare run without its tab: it waits for nothing on the stack, so a
// run of another tab started during it holds it up in nothing, and its
// watchdog measures its own requests only.
class TestOptimizerRun final : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        TestToolContext tc;
        TestHttpServer server;
        PositionFlags flags;
        OptimizerRun run{tc.context, flags};
        int pageDelayMs = 0;
        QElapsedTimer clock;
        qint64 tookMs = -1;
        int finishedCount = 0;

        explicit Fixture(int delayMs)
            : pageDelayMs(delayMs)
        {
            QVERIFY(server.listen());
            for (const char *flag : {"showDate", "showTime", "UseLargePic", "UseSmallPic"})
                tc.env.registry.saveSetting(QString::fromLatin1(flag), QStringLiteral("0"));
            QVERIFY(TextFile::writeText(tc.env.resource(QStringLiteral("pos.dat")),
                                        QStringLiteral("PD1\r\nengine=Beta\r\nSinglephrase:%1?q=####\r\n"
                                                       "optlookfor1: \"<li>\"\r\noptlookforwhere1: \"a\"\r\n"
                                                       "end1: \"\"\"\r\n")
                                            .arg(server.url(QStringLiteral("/engine")))));
            const QByteArray own = "<html><title>Our widgets</title><p>widgets, widgets</p></html>";
            server.route(QStringLiteral("/mine.html"), [this, own](const auto &) { return slow(own, pageDelayMs); });
            QByteArray results = "<ol>";
            for (int n = 1; n <= 3; ++n)
                results += "<li><a href=\"" + server.url(QStringLiteral("/site%1.html").arg(n)).toUtf8() + "\">x</a>\n";
            server.route(QStringLiteral("/engine"), [this, results](const auto &) { return slow(results + "</ol>", pageDelayMs); });
            for (int n = 1; n <= 3; ++n) {
                server.route(QStringLiteral("/site%1.html").arg(n),
                             [this, n](const auto &) { return slow(competingPage(n), pageDelayMs); });
            }
            QObject::connect(&run, &OptimizerRun::finished, &run, [this] {
                tookMs = clock.elapsed();
                ++finishedCount;
            });
        }

        OptimizerRun::Input input() const
        {
            OptimizerRun::Input in;
            in.engines = {{QStringLiteral("Beta"), true}};
            in.termBox = QStringLiteral("widgets");
            in.pageLocation = server.url(QStringLiteral("/mine.html"));
            return in;
        }

        bool start()
        {
            finishedCount = 0;
            tookMs = -1;
            clock.start();
            return run.start(input());
        }

        bool waitForEnd(int ms = 30000)
        {
            return waitUntil([this] { return finishedCount > 0; }, ms);
        }

        QString reportPath() const { return tc.env.resource(QStringLiteral("tmp_analysis.html")); }
        QByteArray report() const
        {
            QFile file(reportPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        // Engines of the given names, each asking /engine-NAME.
        void engines(const QStringList &names)
        {
            QString text = QStringLiteral("PD1\r\n");
            for (const QString &name : names) {
                text += QStringLiteral("engine=%1\r\nSinglephrase:%2?q=####\r\n"
                                       "optlookfor1: \"<li>\"\r\noptlookforwhere1: \"a\"\r\nend1: \"\"\"\r\n")
                            .arg(name, server.url(QStringLiteral("/engine-") + name));
            }
            QVERIFY(TextFile::writeText(tc.env.resource(QStringLiteral("pos.dat")), text));
        }
        QByteArray results(const QStringList &paths) const
        {
            QByteArray page = "<ol>";
            for (const QString &path : paths)
                page += "<li><a href=\"" + server.url(path).toUtf8() + "\">x</a>\n";
            return page + "</ol>";
        }
        OptimizerRun::Input inputFor(const QStringList &names) const
        {
            OptimizerRun::Input in = input();
            in.engines.clear();
            for (const QString &name : names)
                in.engines.append({name, true});
            return in;
        }

        int requestsFor(const QByteArray &path) const
        {
            int n = 0;
            for (const TestHttpServer::Request &request : server.requests())
                n += request.path == path ? 1 : 0;
            return n;
        }
    };

private Q_SLOTS:
    // Each page answers in well under the watchdog's time, the run as a
    // whole takes longer than it, and the other run's every request takes
    // longer still: no question, the report of the run alone, on time.
    void laterRunHoldsNothing()
    {
        Fixture f(400);
        f.run.setWatchdogInterval(1000);
        QVERIFY(f.start());
        QVERIFY(f.waitForEnd());
        QCOMPARE(f.run.outcome(), OptimizerRun::Outcome::Finished);
        const qint64 alone = f.tookMs;
        QVERIFY2(alone > f.run.watchdogInterval(), qPrintable(QString::number(alone)));
        const QByteArray reportAlone = f.report();
        QVERIFY(reportAlone.contains(">Position 3</a>"));
        QCOMPARE(questionsIn(f.tc.env.dialogs.messages()), 0);

        TestHttpServer other;
        QVERIFY(other.listen());
        other.route(QStringLiteral("/b"), [](const auto &) { return slow("<html>b</html>", 2500); });
        EndlessRun b(other.url(QStringLiteral("/b")), 50);
        f.tc.env.dialogs.clear();
        QVERIFY(f.start());
        QTimer::singleShot(200, &f.run, [&b] { b.start(); });
        QVERIFY(f.waitForEnd());
        QVERIFY(b.running());
        QCOMPARE(f.finishedCount, 1);
        QCOMPARE(f.run.outcome(), OptimizerRun::Outcome::Finished);
        QVERIFY2(f.tookMs < alone + 3000, qPrintable(QStringLiteral("%1 ms, alone %2 ms").arg(f.tookMs).arg(alone)));
        QCOMPARE(questionsIn(f.tc.env.dialogs.messages()), 0);
        QCOMPARE(f.report(), reportAlone);
        b.stop();
        QVERIFY(waitUntil([&b] { return !b.running(); }, 10000));
    }

    // The run's own Stop, while the other run goes on, ends it at once:
    // the report says it was stopped, the pages it did not reach read as
    // not measured.
    void ownStopWhileAnotherRuns()
    {
        Fixture f(100);
        f.server.route(QStringLiteral("/site2.html"), [](const auto &) { return slow(competingPage(2), 20000); });
        f.server.route(QStringLiteral("/site3.html"), [](const auto &) { return slow(competingPage(3), 3000); });
        TestHttpServer other;
        QVERIFY(other.listen());
        other.route(QStringLiteral("/b"), [](const auto &) { return slow("<html>b</html>", 300); });
        EndlessRun b(other.url(QStringLiteral("/b")), 50);
        b.start();
        QVERIFY(f.start());
        // Site 2 is asked for together with site 1; the Stop comes while it
        // is silent, once site 1 has been measured.
        QVERIFY(waitUntil([&f] { return f.requestsFor("/site2.html") == 1 && f.run.rows().value(1).counts.body == 1; },
                          20000));
        QElapsedTimer sinceStop;
        sinceStop.start();
        f.run.stop();
        QVERIFY(f.waitForEnd(10000));
        QVERIFY2(sinceStop.elapsed() < 3000, qPrintable(QString::number(sinceStop.elapsed())));
        QVERIFY(b.running());
        QCOMPARE(f.run.outcome(), OptimizerRun::Outcome::Stopped);
        QCOMPARE(f.finishedCount, 1);
        // Site 3 is asked for ahead of its turn by its probe at most: its
        // GET, which waits for the probe, is never made, and nothing of the
        // run is left in flight.
        QVERIFY(f.requestsFor("/site3.html") <= 1);
        for (const HttpControl *control : f.run.findChildren<HttpControl *>())
            QVERIFY(!control->busy());
        QVERIFY(f.run.rows().at(3).notMeasured);
        const QByteArray report = f.report();
        QVERIFY(report.contains("The run was stopped before it was complete."));
        QCOMPARE(report.count(">not measured</font></p></td></tr>"), 2);
        QCOMPARE(f.run.rows().at(1).counts.body, 1);
        b.stop();
        QVERIFY(waitUntil([&b] { return !b.running(); }, 10000));
    }

    // The watchdog asks about an engine that is slow to answer; when the
    // answer comes while the question is open, the question goes by
    // itself and the run goes on with the whole page.
    void questionClosesWhenThePageAnswers()
    {
        Fixture f(0);
        f.server.route(QStringLiteral("/engine"), [&f](const auto &) {
            return slow("<li><a href=\"" + f.server.url(QStringLiteral("/site1.html")).toUtf8() + "\">x</a>", 1500);
        });
        f.run.setWatchdogInterval(300);
        f.tc.env.dialogs.holdAnswers(true);
        QVERIFY(f.start());
        // The save question first.
        QVERIFY(waitUntil([&f] { return f.tc.env.dialogs.held() == 1; }, 10000));
        f.tc.env.dialogs.release();
        QVERIFY(waitUntil([&f] { return questionsIn(f.tc.env.dialogs.messages()) == 1; }, 10000));
        QCOMPARE(f.tc.env.dialogs.held(), 1);
        QVERIFY(f.waitForEnd());
        QCOMPARE(f.tc.env.dialogs.held(), 0);
        QCOMPARE(questionsIn(f.tc.env.dialogs.messages()), 1);
        QCOMPARE(f.run.outcome(), OptimizerRun::Outcome::Finished);
        QCOMPARE(f.run.rows().size(), 2);
        QCOMPARE(f.run.rows().at(1).counts.body, 1);
        QCOMPARE(f.tc.env.dialogs.unscripted(), 1); // the save question's No
    }

    // The close with the watchdog's question open: the run ends there and
    // then, the box with it, and no report is written.
    void shutdownWithTheQuestionOpen()
    {
        Fixture f(0);
        f.server.route(QStringLiteral("/engine"), [](const auto &) {
            TestHttpServer::Response response;
            response.stall = true;
            return response;
        });
        QVERIFY(TextFile::writeBytes(f.reportPath(), "earlier"));
        f.run.setWatchdogInterval(200);
        f.tc.env.dialogs.holdAnswers(true);
        QVERIFY(f.start());
        QVERIFY(waitUntil([&f] { return f.tc.env.dialogs.held() == 1; }, 10000));
        f.tc.env.dialogs.release();
        QVERIFY(waitUntil([&f] { return questionsIn(f.tc.env.dialogs.messages()) == 1; }, 10000));
        const qsizetype shown = f.tc.env.dialogs.shown().size();
        f.run.shutdown();
        QVERIFY(!f.run.isRunning());
        QCOMPARE(f.finishedCount, 1);
        QCOMPARE(f.run.outcome(), OptimizerRun::Outcome::Stopped);
        QCOMPARE(f.tc.env.dialogs.held(), 0);
        QTest::qWait(300);
        QCOMPARE(f.tc.env.dialogs.shown().size(), shown);
        QCOMPARE(f.report(), QByteArray("earlier"));
        QCOMPARE(f.tc.env.shell.opened().size(), 0);
        QCOMPARE(f.finishedCount, 1);
    }

    // The engines are asked together and so are the pages, but what
    // comes back is taken in the run's order: a slow engine's rows before
    // a quick one's, a slow page's failure box and error entry before
    // those of a quick page that failed first.
    void outcomesInTheRunsOrder()
    {
        Fixture f(0);
        f.engines({QStringLiteral("Slow"), QStringLiteral("Quick")});
        bool quickAskedEarly = false;
        bool site3AskedEarly = false;
        f.server.route(QStringLiteral("/engine-Slow"), [&f](const auto &) {
            return slow(f.results({QStringLiteral("/site1.html"), QStringLiteral("/site2.html")}), 800);
        });
        f.server.route(QStringLiteral("/engine-Quick"), [&f, &quickAskedEarly](const auto &) {
            // One engine after the other would have the slow one's rows by now.
            quickAskedEarly = f.run.rows().size() == 1;
            return slow(f.results({QStringLiteral("/site3.html"), QStringLiteral("/site4.html")}), 0);
        });
        f.server.route(QStringLiteral("/site1.html"), [](const auto &) {
            TestHttpServer::Response response = slow("<p>gone</p>", 800);
            response.status = 500;
            response.reason = "Internal Server Error";
            return response;
        });
        f.server.route(QStringLiteral("/site3.html"), [&f, &site3AskedEarly](const auto &) {
            // One page after the other would have shown site 1's box by now.
            site3AskedEarly = f.tc.env.dialogs.messages().size() == 1;
            TestHttpServer::Response response = slow("<p>gone</p>", 0);
            response.status = 503;
            response.reason = "Service Unavailable";
            return response;
        });
        f.server.route(QStringLiteral("/site4.html"), [](const auto &) { return slow(competingPage(4), 0); });
        f.clock.start();
        QVERIFY(f.run.start(f.inputFor({QStringLiteral("Slow"), QStringLiteral("Quick")})));
        QVERIFY(f.waitForEnd());
        QCOMPARE(f.run.outcome(), OptimizerRun::Outcome::Finished);
        QVERIFY(quickAskedEarly);
        QVERIFY(site3AskedEarly);

        const QList<ResultRow> &rows = f.run.rows();
        QCOMPARE(rows.size(), 5);
        const QStringList engines{QStringLiteral("------"), QStringLiteral("Slow - Position 1"),
                                  QStringLiteral("Slow - Position 2"), QStringLiteral("Quick - Position 1"),
                                  QStringLiteral("Quick - Position 2")};
        for (int r = 0; r < rows.size(); ++r)
            QCOMPARE(rows.at(r).engine, engines.at(r));
        QVERIFY(rows.at(1).notMeasured);
        QCOMPARE(rows.at(2).counts.body, 2);
        QVERIFY(rows.at(3).notMeasured);
        QCOMPARE(rows.at(4).counts.body, 4);

        const QString site1 = f.server.url(QStringLiteral("/site1.html"));
        const QString site3 = f.server.url(QStringLiteral("/site3.html"));
        const QString box = QStringLiteral(" was not processed.\r\nWhen retrieving the page, the server produced error  ");
        QCOMPARE(f.tc.env.dialogs.messages(),
                 (QStringList{QStringLiteral("Do you wish to save this report?"),
                              site1 + box + QStringLiteral("500 Internal Server Error"),
                              site3 + box + QStringLiteral("503 Service Unavailable")}));
        const QByteArray report = f.report();
        const qsizetype first = report.indexOf((site1 + QStringLiteral(" was not processed.<BR>")).toUtf8());
        const qsizetype second = report.indexOf((site3 + QStringLiteral(" was not processed.<BR>")).toUtf8());
        QVERIFY(first > 0);
        QVERIFY(second > first);
        // Each page once: its probe, then its GET only when the probe passed.
        QCOMPARE(f.requestsFor("/site1.html"), 1);
        QCOMPARE(f.requestsFor("/site2.html"), 2);
        QCOMPARE(f.requestsFor("/site3.html"), 1);
        QCOMPARE(f.requestsFor("/site4.html"), 2);
    }

    // The watchdog asks about the page the run waits for, once it has
    // been silent for the watchdog's time: not about a page that keeps
    // sending, however long it takes, nor about one asked ahead of its
    // turn before the run comes to it, though that one has been silent
    // longer.
    void watchdogAsksAboutThePageTheRunWaitsFor()
    {
        Fixture f(0);
        f.engines({QStringLiteral("Drip"), QStringLiteral("Silent")});
        f.server.route(QStringLiteral("/engine-Drip"), [&f](const auto &) {
            TestHttpServer::Response response;
            response.body = f.results({QStringLiteral("/site1.html")}) + "<!--" + QByteArray(300, 'x') + "-->";
            response.chunkSize = 16;
            response.chunkDelayMs = 50;
            return response;
        });
        f.server.route(QStringLiteral("/engine-Silent"), [](const auto &) {
            TestHttpServer::Response response;
            response.stall = true;
            return response;
        });
        f.run.setWatchdogInterval(700);
        f.tc.env.dialogs.holdAnswers(true);
        f.clock.start();
        QVERIFY(f.run.start(f.inputFor({QStringLiteral("Drip"), QStringLiteral("Silent")})));
        // The save question first.
        QVERIFY(waitUntil([&f] { return f.tc.env.dialogs.held() == 1; }, 10000));
        f.tc.env.dialogs.release();
        QVERIFY(waitUntil([&f] { return questionsIn(f.tc.env.dialogs.messages()) == 1; }, 10000));
        QCOMPARE(f.requestsFor("/engine-Silent"), 1);
        QCOMPARE(f.run.rows().size(), 2);
        QCOMPARE(f.run.rows().at(1).engine, QStringLiteral("Drip - Position 1"));
        // "No": the silent engine is given up, the run goes on.
        f.tc.env.dialogs.release();
        QVERIFY(f.waitForEnd());
        QCOMPARE(f.run.outcome(), OptimizerRun::Outcome::Finished);
        QCOMPARE(questionsIn(f.tc.env.dialogs.messages()), 1);
        const QList<ResultRow> &rows = f.run.rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(1).counts.body, 1);
        QCOMPARE(rows.at(2).kind, ResultRow::Kind::EngineFailed);
        QCOMPARE(rows.at(2).page, QStringLiteral("Search failed: the engine did not answer"));
    }

    // The Position Analyzer's Cancel while the first engine is asked: its
    // answer is taken, the second engine's (asked together with it) is
    // not, and no competing page is asked for.
    void positionCancelBetweenEngines()
    {
        Fixture f(0);
        f.engines({QStringLiteral("First"), QStringLiteral("Second")});
        f.server.route(QStringLiteral("/engine-First"), [&f](const auto &) {
            f.flags.CancelPosition = true;
            return slow(f.results({QStringLiteral("/site1.html")}), 300);
        });
        f.server.route(QStringLiteral("/engine-Second"),
                       [&f](const auto &) { return slow(f.results({QStringLiteral("/site2.html")}), 0); });
        f.clock.start();
        QVERIFY(f.run.start(f.inputFor({QStringLiteral("First"), QStringLiteral("Second")})));
        QVERIFY(f.waitForEnd());
        QCOMPARE(f.run.outcome(), OptimizerRun::Outcome::Finished);
        const QList<ResultRow> &rows = f.run.rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).engine, QStringLiteral("First - Position 1"));
        QVERIFY(rows.at(1).notMeasured);
        QCOMPARE(f.requestsFor("/site1.html"), 0);
        QCOMPARE(f.requestsFor("/site2.html"), 0);
        QVERIFY(f.report().contains(">Position 1</a>"));
        for (const HttpControl *control : f.run.findChildren<HttpControl *>())
            QVERIFY(!control->busy());
    }

    // A second start while one works, and a term without a word, start
    // nothing.
    void refusedStarts()
    {
        Fixture f(200);
        OptimizerRun::Input dashes = f.input();
        dashes.termBox = QStringLiteral("--");
        QVERIFY(!f.run.start(dashes));
        QVERIFY(!f.run.isRunning());
        QVERIFY(f.start());
        QVERIFY(!f.run.start(f.input()));
        QVERIFY(f.waitForEnd());
        QCOMPARE(f.finishedCount, 1);
        QCOMPARE(f.requestsFor("/mine.html"), 1);
    }
};

QTEST_GUILESS_MAIN(TestOptimizerRun)
#include "testoptimizerrun.moc"
