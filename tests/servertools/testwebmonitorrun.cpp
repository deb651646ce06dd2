// The Web Monitor's run without a window, beside other runs: it checks on
// time while another run goes on, its rows carry its own request's times,
// and its Stop and the program's end reach it at once.

#include "servertools/webmonitorrun.h"

#include "platform/settingsstore.h"
#include "servertools/webmonitorrates.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testhttpserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTime>

#include <memory>

namespace {

TestHttpServer::Response page(int delayMs, const QByteArray &body = QByteArray(4000, 'x'))
{
    TestHttpServer::Response r;
    r.body = body;
    r.delayMs = delayMs;
    return r;
}

int secondsOfDay(const QString &clock)
{
    return QTime::fromString(clock, QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay() / 1000;
}

struct Monitor
{
    TestEnvironment env;
    CommonDialog commonDialog;
    std::unique_ptr<WebMonitorRun> run;
    // When each check began, by the test's clock.
    QList<qint64> startedAt;
    QElapsedTimer clock;
    std::optional<WebMonitorRun::Result> result;
    qint64 finishedAt = -1;

    Monitor()
    {
        for (const char *flag : {"UseLargePic", "UseSmallPic"})
            env.registry.saveSetting(QString::fromLatin1(flag), QStringLiteral("0"));
        run = std::make_unique<WebMonitorRun>(env.services, commonDialog);
        clock.start();
        QObject::connect(run.get(), &WebMonitorRun::checkStarted, run.get(),
                         [this](int) { startedAt << clock.elapsed(); });
        QObject::connect(run.get(), &WebMonitorRun::finished, run.get(), [this](const WebMonitorRun::Result &r) {
            result = r;
            finishedAt = clock.elapsed();
        });
    }
    QString reportPath() const { return env.paths.programFile(QStringLiteral("tmp_WebMon_Report.html")); }
    // The longest time from one check's start to the next.
    qint64 longestGap() const
    {
        qint64 longest = 0;
        for (qsizetype i = 1; i < startedAt.size(); ++i)
            longest = qMax(longest, startedAt[i] - startedAt[i - 1]);
        return longest;
    }
};

} // namespace

class TestWebMonitorRun final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Checks every second go on at their pace while another run makes
    // long requests of its own; each row's time is its own request's.
    void checksOnTimeBesideALongRun()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/watched"), [](const auto &) { return page(200); });
        server.route(QStringLiteral("/long"), [](const auto &) { return page(4000, "long"); });
        Monitor m;
        m.run->setReportSetup({server.url(QStringLiteral("/watched")), false, false});
        m.run->start(server.url(QStringLiteral("/watched")), 1000);
        EndlessRun other(server.url(QStringLiteral("/long")), 10);
        QTimer::singleShot(300, [&other] { other.start(); });

        QVERIFY(waitUntil([&m] { return m.startedAt.size() >= 6; }, 20000));
        QVERIFY(other.running());
        m.run->stop();
        QVERIFY(waitUntil([&m] { return m.result.has_value(); }, 5000));
        other.stop();

        // A check of 0.2 s and a pause of 1 s: each next check starts some
        // 1.2 s after the one before, never after the other run's 4 s.
        QVERIFY2(m.longestGap() < 2500, qPrintable(QString::number(m.longestGap())));
        QCOMPARE(m.result->outcome, WebMonitorRun::Outcome::Stopped);
        const QList<WebMonitorRow> &rows = m.run->rows();
        QVERIFY(rows.size() >= 6);
        for (const WebMonitorRow &row : rows) {
            if (row.rate == QLatin1String("stopped during the transfer"))
                continue;
            const double taken = row.taken.toDouble();
            QVERIFY2(taken >= 0.15 && taken < 1.5, qPrintable(row.taken));
            QCOMPARE(row.bytes, QStringLiteral("4,000"));
            const int span = secondsOfDay(row.end) - secondsOfDay(row.start);
            QVERIFY2(span >= 0 && span <= 2, qPrintable(row.start + u' ' + row.end));
        }
        QVERIFY(QFile::exists(m.reportPath()));
    }

    // The monitor's own Stop while another run goes on: it ends at once,
    // with its report, and the other run keeps running.
    void ownStopWhileAnotherRuns_data()
    {
        QTest::addColumn<bool>("inRequest");
        QTest::newRow("in the pause") << false;
        QTest::newRow("in a slow request") << true;
    }
    void ownStopWhileAnotherRuns()
    {
        QFETCH(bool, inRequest);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/watched"), [inRequest](const auto &) { return page(inRequest ? 20000 : 0); });
        server.route(QStringLiteral("/other"), [](const auto &) { return page(300); });
        Monitor m;
        m.run->start(server.url(QStringLiteral("/watched")), 30000);
        EndlessRun other(server.url(QStringLiteral("/other")), 50);
        other.start();
        QVERIFY(waitUntil([&] { return other.checks() >= 2 && m.startedAt.size() == 1; }, 10000));

        QElapsedTimer sinceStop;
        sinceStop.start();
        m.run->stop();
        QVERIFY(waitUntil([&m] { return m.result.has_value(); }, 5000));
        QVERIFY2(sinceStop.elapsed() < 1000, qPrintable(QString::number(sinceStop.elapsed())));
        QCOMPARE(m.result->outcome, WebMonitorRun::Outcome::Stopped);
        QCOMPARE(m.result->reportPath, m.reportPath());
        QVERIFY(!m.run->running());
        QCOMPARE(m.run->rows().size(), 1);
        QCOMPARE(m.run->rows().first().rate.startsWith(QLatin1String("stopped during the transfer")), inRequest);
        const int before = other.checks();
        QVERIFY(waitUntil([&] { return other.checks() > before; }, 5000));
        QVERIFY(other.running());
        other.stop();
    }

    // The program's end: the run ends at once, also with its box open,
    // and writes no report.
    void cancelEndsAtOnceWithoutAReport_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("in a request") << QStringLiteral("request");
        QTest::newRow("in the pause") << QStringLiteral("pause");
        QTest::newRow("with a box open") << QStringLiteral("box");
        QTest::newRow("with the report question open") << QStringLiteral("report");
    }
    void cancelEndsAtOnceWithoutAReport()
    {
        QFETCH(QString, where);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/watched"), [where](const auto &) {
            TestHttpServer::Response r = page(where == QLatin1String("request") ? 20000 : 0);
            if (where == QLatin1String("box"))
                r.status = 500;
            return r;
        });
        Monitor m;
        m.env.dialogs.holdAnswers(true);
        m.run->setReportSetup({server.url(QStringLiteral("/watched")), true, false});
        m.run->start(server.url(QStringLiteral("/watched")), 30000);
        QVERIFY(waitUntil([&m] { return m.startedAt.size() == 1; }, 5000));
        if (where == QLatin1String("box")) {
            QVERIFY(waitUntil([&m] { return m.env.dialogs.held() == 1; }, 5000));
        } else if (where == QLatin1String("report")) {
            QTest::qWait(100);
            m.run->stop();
            QVERIFY(waitUntil([&m] { return m.env.dialogs.held() == 1; }, 5000));
            QCOMPARE(m.env.dialogs.lastMessage(), QStringLiteral("Do you wish to save this report?"));
        } else {
            QTest::qWait(200);
        }

        QElapsedTimer sinceCancel;
        sinceCancel.start();
        m.run->cancel();
        QVERIFY(waitUntil([&m] { return m.result.has_value(); }, 5000));
        QVERIFY(sinceCancel.elapsed() < 1000);
        QCOMPARE(m.result->outcome, WebMonitorRun::Outcome::Cancelled);
        QCOMPARE(m.result->reportPath, QString());
        QCOMPARE(m.env.dialogs.held(), 0);
        QVERIFY(!m.run->http().busy());
        m.env.dialogs.release();
        QTest::qWait(100);
        QVERIFY(!QFile::exists(m.reportPath()));
        QCOMPARE(m.env.shell.opened().size(), 0);
    }

    // The time taken is the whole wait for the request, from when it is
    // handed to the client library to its end, as the run saw it: the
    // handling of the data on the way counts too, not only the transfer by
    // the client library's own clock (which stops at the last byte, before
    // the handlers have it).
    void timeTakenIsTheWaitForTheRequest_data()
    {
        QTest::addColumn<int>("serverDelayMs");
        QTest::addColumn<int>("handlerMs");
        QTest::newRow("slow server") << 300 << 0;
        QTest::newRow("slow data handling") << 0 << 300;
    }
    void timeTakenIsTheWaitForTheRequest()
    {
        QFETCH(int, serverDelayMs);
        QFETCH(int, handlerMs);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/"), [serverDelayMs](const auto &) { return page(serverDelayMs); });
        Monitor m;
        QObject::connect(&m.run->http(), &HttpControl::DataArrived, m.run.get(),
                         [handlerMs](qint64, const QByteArray &) {
                             if (handlerMs > 0)
                                 QThread::msleep(handlerMs);
                         });
        QObject::connect(m.run.get(), &WebMonitorRun::pauseStarted, m.run.get(), [&m] {
            if (m.run->rows().size() == 2)
                m.run->stop();
        });
        m.run->start(server.url(), 0);
        QVERIFY(waitUntil([&m] { return m.result.has_value(); }, 10000));
        QCOMPARE(m.run->rows().size(), 2);
        const double least = (serverDelayMs + handlerMs) / 1000.0;
        for (const WebMonitorRow &row : m.run->rows()) {
            const double taken = row.taken.toDouble();
            QVERIFY2(taken >= least && taken < least + 1.5, qPrintable(row.taken));
            QCOMPARE(row.bytes, QStringLiteral("4,000"));
            // The rate is made of that time.
            QCOMPARE(row.rate, WebMonitorRates::rateText(WebMonitorRates::rate(4000, taken)));
        }
    }

    // A page past the page limit says so: the limit's own sentence, never
    // a connection failure, and the run goes on.
    void pageOverTheLimitSaysSo()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/huge"), [](const auto &) {
            TestHttpServer::Response r;
            r.body = QByteArray(3 * 1024 * 1024, 'x');
            r.chunkSize = 256 * 1024;
            return r;
        });
        Monitor m;
        m.run->http().setPageLimit(1024 * 1024);
        m.run->start(server.url(QStringLiteral("/huge")), 0);
        QVERIFY(waitUntil([&m] { return m.startedAt.size() >= 3; }, 10000));
        m.run->stop();
        QVERIFY(waitUntil([&m] { return m.result.has_value(); }, 5000));
        const QStringList messages = m.env.dialogs.messages();
        QVERIFY(messages.size() >= 2);
        for (const QString &message : messages)
            QVERIFY2(message.contains(QLatin1String(" = server exception: The page is too large")),
                     qPrintable(message));
        for (const WebMonitorRow &row : m.run->rows())
            QVERIFY2(!row.rate.startsWith(QLatin1String("cannot connect")), qPrintable(row.rate));
    }
};

QTEST_MAIN(TestWebMonitorRun)
#include "testwebmonitorrun.moc"
