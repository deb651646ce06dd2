/*
 * Drives whole submissions against a local HTTP server and a local mail sink, then checks what
 * those peers received, which boxes were shown, what the run returned and what the report holds.
 * Before each test a new server and context are built and a catalogue is written whose addresses
 * carry the server's port, so the server must listen first. The tests pick engines by name through
 * baseInput; most then block in runToEnd, while those that must act during a run call start and
 * wait for the finished signal. Answers to dialogs are queued before the run that asks for them.
 * The mail sink outlives the single tests, so mail is counted against a number taken beforehand.
 */
#include "platform/httpcontrol.h"
#include "platform/smtpcontrol.h"
#include "platform/textfile.h"
#include "promotion/submissionrun.h"
#include "tests/support/endlessrun.h"
#include "tests/support/smtpsink.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testtoolcontext.h"

#include "platform/settingsstore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace {

// A file that cannot be opened reads as an empty string, so a missing report and an empty one look
// alike to the caller. Latin-1 turns each byte into one character, which keeps the counts and
// positions the tests take exact.
QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll());
}

// Runs as the Submit button does and waits for the end.
SubmissionResult runToEnd(SubmissionRun &run, const SubmissionInput &input)
{
    // The wait runs the event loop, which is what lets timers armed before this call cancel the
    // run or submit again. Two minutes is only the upper bound; a run that ends earlier returns at
    // once.
    std::optional<SubmissionResult> result = awaitTask(run.run(input), 120000);
    if (!result) {
        // QVERIFY cannot stand here, because on failure it returns without a value and this
        // function has to return one. The timeout is logged and the caller goes on with a default
        // result.
        qWarning("the submission did not end");
        return {};
    }
    return *result;
}

} // namespace

// Qt Test runs each private slot as a test, with init before and cleanup after every one, data
// rows included. No test may therefore rely on requests, settings or boxes of another; only the
// mail sink is shared.
class TestSubmissionRun final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Started once for the class. A failure here makes Qt Test skip the test functions, so
        // none of them has to check the sink again.
        QVERIFY2(m_sink.start(), qPrintable(m_sink.errorString()));
    }

    void init()
    {
        m_server = std::make_unique<TestHttpServer>();
        // The port is known only once the server listens, and the catalogue written at the end of
        // init puts it into its addresses.
        QVERIFY(m_server->listen());
        m_server->serve(QStringLiteral("/post"), "thanks");
        m_server->serve(QStringLiteral("/get"), "thanks");
        m_server->serve(QStringLiteral("/fail"), "broken", "text/html", 500, "Internal Server Error");
        // A request that is left hanging gives the cancel tests a run which is reliably still in
        // the middle of its work.
        m_server->route(QStringLiteral("/stall"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });
        m_ctx = std::make_unique<TestToolContext>();
        Registry &registry = m_ctx->env.registry;
        registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
        registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
        registry.saveSetting(QStringLiteral("showDate"), QStringLiteral("0"));
        registry.saveSetting(QStringLiteral("showTime"), QStringLiteral("0"));
        // These two settings let a mail engine run without questions. Tests about mail trouble
        // overwrite them before their run, one with a dead port and one with empty strings.
        registry.saveSetting(QStringLiteral("Server"), m_sink.server());
        registry.saveSetting(QStringLiteral("email"), QStringLiteral("me@example.org"));
        // Comes last because it needs both the server's port and the context's folder.
        writeCatalogue();
    }

    void cleanup()
    {
        // Runs are locals of the test functions, so they are already gone when the context they
        // were built on is dropped here.
        m_ctx.reset();
        m_server.reset();
    }

    // Sends one submission through all four methods. Two URLs to Poster and Getter make four
    // requests, Mailer makes one message for both URLs, and Webby only opens a page.
    void everyMethodAgainstLocalPeers()
    {
        // The answer has to be queued before the run, since runToEnd does not return until the
        // question has been dealt with.
        m_ctx->env.dialogs.answerMessage(MsgAnswer::Yes); // the web-only engine's question
        SubmissionRun run(m_ctx->context);
        QList<int> progress;
        connect(&run, &SubmissionRun::progressChanged, this, [&](int value, int, const QString &) { progress << value; });
        // Earlier tests may have left messages in the shared sink, so only the growth counts.
        const int mailsBefore = int(m_sink.messages().size());

        SubmissionInput input = baseInput({"Poster", "Getter", "Mailer", "Webby"});
        const SubmissionResult result = runToEnd(run, input);
        // Compared as int so that a mismatch prints both values.
        QCOMPARE(int(result.end), int(SubmissionResult::End::Normal));
        QVERIFY2(!result.reportError, qPrintable(result.reportError.description));

        // POST: form data encoded, the catalogue's fields and extras as written.
        const QList<TestHttpServer::Request> requests = m_server->requests();
        // The run goes engine by engine and, within an engine, URL by URL: requests 0 and 1 are
        // Poster's, 2 and 3 are Getter's.
        QCOMPARE(requests.size(), 4);
        const TestHttpServer::Request &post = requests.at(0);
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.path, QByteArray("/post"));
        // Each catalogue value is a prefix for the encoded detail: "fn=" plus "Jo & Co" gives
        // "fn=Jo+%26+Co". The extras "lang=en" go in unencoded between the details and the URL.
        // The URL's own closing "&" must arrive as "%26", or the engine would take it for a
        // separator.
        QCOMPARE(post.body, QByteArray("fn=Jo+%26+Co&em=me%40example.org&lang=en&url=http%3A%2F%2Fmy.example%2Fa%3Fx%3D1%26"));
        QCOMPARE(post.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(post.header("User-Agent"), SubmissionRun::USER_AGENT.toLatin1());
        QCOMPARE(post.header("Referer"), QByteArray("http://ref.example/"));
        // The port belongs in Host because it is not the default one for HTTP.
        QCOMPARE(post.header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(m_server->port()));
        QCOMPARE(requests.at(1).body, QByteArray("fn=Jo+%26+Co&em=me%40example.org&lang=en&url=http%3A%2F%2Fmy.example%2Fb"));

        // GET: the query appended to the target, no Referer of the engine before.
        const TestHttpServer::Request &get = requests.at(2);
        QCOMPARE(get.method, QByteArray("GET"));
        QCOMPARE(get.path, QByteArray("/get"));
        // Getter asks for the full name, so first name and surname are joined by a space before
        // encoding: "Jo & Co Smith" becomes "Jo+%26+Co+Smith". The address in the catalogue ends
        // in "?", and what follows it arrives here as the query.
        QCOMPARE(get.query, QByteArray("key=Jo+%26+Co+Smith&url=http%3A%2F%2Fmy.example%2Fa%3Fx%3D1%26"));
        // Getter's block has no referer line. Poster ran just before it, so a value carried over
        // from one engine to the next would show up here.
        QCOMPARE(get.header("Referer"), QByteArray());
        QCOMPARE(get.header("User-Agent"), SubmissionRun::USER_AGENT.toLatin1());

        // Mail: one message listing both URLs.
        const QList<SmtpSink::Message> mails = m_sink.messages();
        QCOMPARE(mails.size(), mailsBefore + 1);
        QCOMPARE(mails.last().mailFrom, QStringLiteral("me@example.org"));
        QCOMPARE(mails.last().rcptTo, QStringList{QStringLiteral("urls@engine.example")});
        const QByteArray mail = mails.last().data;
        // The blank line ends the headers, so the body is exactly the two URLs, one to a line and
        // not encoded, as mail needs no form encoding.
        QVERIFY(mail.endsWith("\r\n\r\nhttp://my.example/a?x=1&\r\nhttp://my.example/b\r\n"));
        QVERIFY(!mail.contains("\r\nSubject:"));

        // The web-only engine's page, opened on Yes.
        const QList<RecordingShell::Opened> opened = m_ctx->env.shell.opened();
        // The order matters: Webby's page opens during the run, the report after it, because
        // baseInput sets view.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.first().target, QStringLiteral("https://webby.example/submit"));
        QCOMPARE(opened.last().target, input.reportFile);

        // Four POST/GET steps and one for the mail; then back to 0.
        QCOMPARE(progress, (QList<int>{0, 1, 2, 3, 4, 5, 0}));
        // Records are kept per engine and URL, unlike the progress steps: two each for Poster,
        // Getter and Mailer make 6. Webby leaves none, which is also why its name must be missing
        // from the report.
        QCOMPARE(result.records.size(), 6);
        for (const SubmissionRecord &record : result.records)
            QVERIFY2(record.outcome.ok, qPrintable(record.engine + u' ' + record.outcome.failure));

        const QString report = readAll(input.reportFile);
        QCOMPARE(report.count(QStringLiteral(">OK</font></p></td>")), 6);
        QVERIFY(report.contains(QStringLiteral("<b>Poster</b>")));
        QVERIFY(!report.contains(QStringLiteral("Webby")));
        QVERIFY(report.contains(QStringLiteral("re-submit this page to Poster in about 2 weeks.")));
        // The address is escaped for HTML here, so its closing "&" reads "&amp;". That differs
        // from the "%26" sent to the engine and from the plain form in the mail.
        QVERIFY(report.contains(QStringLiteral("<a href='http://my.example/a?x=1&amp;'>")));
        QVERIFY(report.contains(QStringLiteral("<b>NOTES:</b> Post &amp; pray")));
        QCOMPARE(m_ctx->caption, QStringLiteral("Tarnwick"));
        // Zero means that no box came up beyond the one answered above.
        QCOMPARE(m_ctx->env.dialogs.unscripted(), 0);
    }

    // A failing engine does not end the run: every URL gets its failed record, the next engine is
    // still tried, and the end stays Normal.
    void errorAnswersAreReportedAsFailures()
    {
        SubmissionRun run(m_ctx->context);
        SubmissionInput input = baseInput({"Broken", "Mailer"});
        // Port 1 on the local machine stands for a mail server that cannot be reached. The setting
        // is changed before the run, so the sink's address from init is not used.
        m_ctx->env.registry.saveSetting(QStringLiteral("Server"), QStringLiteral("127.0.0.1:1"));
        const SubmissionResult result = runToEnd(run, input);
        QCOMPARE(int(result.end), int(SubmissionResult::End::Normal));
        QCOMPARE(result.records.size(), 4);
        // Records 0 and 1 are Broken's two URLs, 2 and 3 are Mailer's, so index 2 is the first
        // mail failure.
        QVERIFY(!result.records.at(0).outcome.ok);
        QCOMPARE(result.records.at(0).outcome.failure, QStringLiteral("500 Internal Server Error"));
        QVERIFY(!result.records.at(2).outcome.ok);
        const QString report = readAll(input.reportFile);
        QVERIFY(!report.contains(QStringLiteral(">OK</font></p></td>")));
        QCOMPARE(report.count(QStringLiteral(">FAILED</font></p></td>")), 4);
        QVERIFY(report.contains(QStringLiteral("500 Internal Server Error")));
        // The report is still shown as asked.
        QCOMPARE(m_ctx->env.shell.opened().size(), 1);
    }

    void cancelInTheMiddle()
    {
        SubmissionRun run(m_ctx->context);
        SubmissionInput input = baseInput({"Staller", "Poster"});
        // Both timers are armed before the blocking call and fire from its event loop. The cancel
        // comes at 300 ms, after the second Submit at 100 ms, so that one meets a run in full
        // work.
        QTimer::singleShot(300, &run, &SubmissionRun::cancel);
        // A second Submit while the first run works starts nothing.
        SubmissionResult second;
        // This call nests a second wait inside the first. It must come back at once with Busy,
        // without touching the run that is going on.
        QTimer::singleShot(100, &run, [&] { second = runToEnd(run, input); });
        const SubmissionResult result = runToEnd(run, input);
        QCOMPARE(int(second.end), int(SubmissionResult::End::Busy));
        QCOMPARE(int(result.end), int(SubmissionResult::End::Cancelled));
        // Two engines and two URLs would make four records. The cancelled request is recorded as
        // failed, and what was not yet tried gets no record.
        QCOMPARE(result.records.size(), 1);
        QVERIFY(!result.records.first().outcome.ok);
        QCOMPARE(m_ctx->env.dialogs.lastMessage(), QStringLiteral("Submission cancelled..."));
        // Only the stalled request went out; the report ends with the notice
        // and is neither opened nor printed.
        QCOMPARE(m_server->requests().size(), 1);
        const QString report = readAll(input.reportFile);
        QVERIFY(report.contains(QStringLiteral("The submission was cancelled")));
        // Even a cancelled run finishes its page, so the report stays complete HTML.
        QVERIFY(report.contains(QStringLiteral("</body></html>")));
        QVERIFY(!report.contains(QStringLiteral("<b>Poster</b>")));
        QVERIFY(m_ctx->env.shell.opened().isEmpty());
        QCOMPARE(m_ctx->caption, QStringLiteral("Tarnwick"));
    }

    void aCancelInsideATableClosesItBeforeTheNotice()
    {
        SubmissionRun run(m_ctx->context);
        SubmissionInput input = baseInput({"Poster", "Staller"});
        // The cancel is tied to the status text rather than to a fixed time from the start, so it
        // hits Staller however long Poster takes. The 300 ms leave room for the request to go out
        // first.
        connect(&run, &SubmissionRun::statusChanged, this, [&](const QString &status) {
            if (status == QLatin1String("Submitting to Staller"))
                QTimer::singleShot(300, &run, &SubmissionRun::cancel);
        });
        const SubmissionResult result = runToEnd(run, input);
        QCOMPARE(int(result.end), int(SubmissionResult::End::Cancelled));
        const QString report = readAll(input.reportFile);
        const qsizetype notice = report.indexOf(QStringLiteral("The submission was cancelled"));
        // indexOf gives -1 when the notice is missing, and the position check further down would
        // mean nothing then.
        QVERIFY(notice > 0);
        // Both engines' tables are closed, the Staller's before the notice.
        QCOMPARE(report.count(QStringLiteral("<table ")), 2);
        QCOMPARE(report.count(QStringLiteral("</table>")), 2);
        QVERIFY(report.lastIndexOf(QStringLiteral("</table>")) < notice);
    }

    void aSuccessAnswerAnnouncingAHugeBodyIsASuccess()
    {
        // The answer says it brings more than a page may hold: the run does
        // not read it, the status is what counts.
        SettingsStore endpoints(m_ctx->env.resource(QStringLiteral("endpoints.ini")));
        // The limit is set to 1 MB, and the bodies below are 2 MB, twice as much.
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("PageLimitMB"), QStringLiteral("1"));
        for (const char *path : {"/post", "/fail"}) {
            const bool ok = QByteArray(path) == "/post";
            // These routes replace the ones from init. The flag is captured by value because the
            // handler is called long after this turn of the loop is over.
            m_server->route(QString::fromLatin1(path), [ok](const TestHttpServer::Request &) {
                TestHttpServer::Response r;
                r.status = ok ? 200 : 500;
                r.reason = ok ? "OK" : "Internal Server Error";
                r.body = QByteArray(2 * 1024 * 1024, 'x');
                r.cutAfter = 0;
                return r;
            });
        }
        SubmissionRun run(m_ctx->context);
        const SubmissionResult result = runToEnd(run, baseInput({"Poster", "Broken"}));
        QCOMPARE(int(result.end), int(SubmissionResult::End::Normal));
        QCOMPARE(result.records.size(), 4);
        QVERIFY2(result.records.at(0).outcome.ok, qPrintable(result.records.at(0).outcome.failure));
        QVERIFY(result.records.at(1).outcome.ok);
        // The same huge body with status 500 still fails, so it is the status and not the size
        // that decides. Index 2 is Broken's first URL.
        QVERIFY(!result.records.at(2).outcome.ok);
    }

    // A submission to a slow engine with a run that never ends (a Web
    // Monitor's) started during it: it ends on its own time, with the
    // same records as alone.
    void aLaterEndlessRunHoldsNothing()
    {
        // With two URLs sent one after the other, the delay makes a run last at least 2 x 1200 =
        // 2400 ms. The monitor started at 300 ms therefore falls into the first request.
        m_server->route(QStringLiteral("/post"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "thanks";
            r.delayMs = 1200;
            return r;
        });
        m_server->route(QStringLiteral("/monitor"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "<html>up</html>";
            r.delayMs = 400;
            return r;
        });
        SubmissionInput input = baseInput({"Poster"});
        SubmissionRun alone(m_ctx->context);
        QElapsedTimer clock;
        clock.start();
        // The run without a monitor gives the time and the records that the second run is measured
        // against, so the limits follow the speed of the machine.
        const SubmissionResult first = runToEnd(alone, input);
        const qint64 aloneMs = clock.elapsed();
        QCOMPARE(int(first.end), int(SubmissionResult::End::Normal));

        SubmissionRun run(m_ctx->context);
        EndlessRun monitor(m_server->url(QStringLiteral("/monitor")), 100);
        QTimer::singleShot(300, [&monitor] { monitor.start(); });
        std::optional<SubmissionResult> ended;
        // Connected before start, so that even a run that ends quickly is not missed.
        connect(&run, &SubmissionRun::finished, this, [&](const SubmissionResult &r) { ended = r; });
        clock.restart();
        run.start(input);
        QVERIFY(run.running());
        QVERIFY(waitUntil([&] { return ended.has_value(); }, aloneMs + 10000));
        const qint64 withMs = clock.elapsed();
        QVERIFY(monitor.running());
        // The 3000 ms are slack for a busy machine. A submission that waited for the monitor would
        // not end at all, as the monitor goes on until it is stopped.
        QVERIFY2(withMs < aloneMs + 3000, qPrintable(QStringLiteral("%1 ms, alone %2 ms").arg(withMs).arg(aloneMs)));
        QCOMPARE(int(ended->end), int(SubmissionResult::End::Normal));
        // The sizes are compared first: a mismatch leaves the test here, before the loop could
        // index past the end.
        QCOMPARE(ended->records.size(), first.records.size());
        for (qsizetype i = 0; i < first.records.size(); ++i) {
            QCOMPARE(ended->records.at(i).url, first.records.at(i).url);
            QCOMPARE(ended->records.at(i).outcome.ok, first.records.at(i).outcome.ok);
        }
        QVERIFY(!run.running());
        monitor.stop();
        // Stopping is not taken to be immediate, so the monitor is waited for before it goes out
        // of scope.
        QVERIFY(waitUntil([&] { return !monitor.running(); }, 10000));
    }

    void ownCancelWhileAnEndlessRunGoesOn()
    {
        m_server->route(QStringLiteral("/monitor"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "<html>up</html>";
            r.delayMs = 300;
            return r;
        });
        SubmissionRun run(m_ctx->context);
        EndlessRun monitor(m_server->url(QStringLiteral("/monitor")), 50);
        monitor.start();
        std::optional<SubmissionResult> ended;
        connect(&run, &SubmissionRun::finished, this, [&](const SubmissionResult &r) { ended = r; });
        run.start(baseInput({"Staller", "Poster"}));
        // Waits until the stalled request has reached the server. A cancel sent earlier could hit
        // the run before its first request and would test something else.
        QVERIFY(waitUntil([&] {
            for (const TestHttpServer::Request &r : m_server->requests())
                if (r.path == "/stall")
                    return true;
            return false;
        }, 10000));
        QElapsedTimer clock;
        clock.start();
        run.cancel();
        QVERIFY(waitUntil([&] { return ended.has_value(); }, 10000));
        // Staller never answers, so an end within three seconds can only come from the cancel. The
        // monitor must still be running afterwards, as each run has its own cancel.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(int(ended->end), int(SubmissionResult::End::Cancelled));
        QVERIFY(monitor.running());
        QCOMPARE(m_ctx->env.dialogs.lastMessage(), QStringLiteral("Submission cancelled..."));
        monitor.stop();
        QVERIFY(waitUntil([&] { return !monitor.running(); }, 10000));
    }

    void shutdownWhileABoxIsOpenEndsAtOnce()
    {
        // The web-only engine's question stays open; the close ends the run
        // there, with no report and no further box.
        const QString earlier = QStringLiteral("earlier report");
        SubmissionInput input = baseInput({"Poster", "Webby", "Getter"});
        // The old text lets the test tell "no report written" from "report written and empty".
        QVERIFY(TextFile::writeText(input.reportFile, earlier));
        m_ctx->env.dialogs.holdAnswers(true);
        SubmissionRun run(m_ctx->context);
        std::optional<SubmissionResult> ended;
        connect(&run, &SubmissionRun::finished, this, [&](const SubmissionResult &r) { ended = r; });
        run.start(input);
        // One held box means that Poster is done and Webby's question is waiting, while Getter has
        // not had its turn.
        QVERIFY(waitUntil([&] { return m_ctx->env.dialogs.held() == 1; }, 10000));
        const qsizetype shown = m_ctx->env.dialogs.shown().size();
        // The shared shutdown state is set before the run is stopped, so the run already finds it
        // when it unwinds.
        m_ctx->context.shutdown.begin();
        run.stopForShutdown();
        // No event loop runs between the stop and this check, so finished must have been emitted
        // inside stopForShutdown itself.
        QVERIFY(ended.has_value());
        QCOMPARE(int(ended->end), int(SubmissionResult::End::Cancelled));
        QVERIFY(!run.running());
        QCOMPARE(m_ctx->env.dialogs.held(), 0);
        // Gives anything still queued the chance to run. Only then does an unchanged number of
        // boxes show that nothing came after the close.
        QTest::qWait(100);
        QCOMPARE(m_ctx->env.dialogs.shown().size(), shown);
        QCOMPARE(readAll(input.reportFile), earlier);
        QVERIFY(m_ctx->env.shell.opened().isEmpty());
        // Getter was never asked.
        for (const TestHttpServer::Request &r : m_server->requests())
            QVERIFY(r.path != "/get");
    }

    void cancelWhileIdleDoesNotStopTheNextRun()
    {
        SubmissionRun run(m_ctx->context);
        // A cancel without a run must not be remembered. If it were, the next run would end as
        // Cancelled instead of sending its two requests.
        run.cancel();
        const SubmissionResult result = runToEnd(run, baseInput({"Poster"}));
        QCOMPARE(int(result.end), int(SubmissionResult::End::Normal));
        QCOMPARE(m_server->requests().size(), 2);
    }

    // Each row leaves out one half of what a submission needs, so either one alone must be enough
    // to refuse it.
    void nothingToDo_data()
    {
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("no engine") << QStringList{} << QStringList{"http://a.example/"};
        QTest::newRow("no URL") << QStringList{"Poster"} << QStringList{};
    }

    void nothingToDo()
    {
        QFETCH(QStringList, engines);
        QFETCH(QStringList, urls);
        SubmissionRun run(m_ctx->context);
        SubmissionInput input = baseInput(engines);
        input.urls = urls;
        // With no report file a run would normally ask for one. The single message expected below
        // shows that the check for engines and URLs comes before that question.
        input.reportFile.clear();
        const SubmissionResult result = runToEnd(run, input);
        QCOMPARE(int(result.end), int(SubmissionResult::End::NothingToDo));
        QCOMPARE(m_ctx->env.dialogs.messages(),
                 QStringList{QStringLiteral("You must select at least one engine, and add at least one URL.")});
        QVERIFY(m_server->requests().isEmpty());
    }

    void reportQuestionAndTemporaryFile()
    {
        SubmissionRun run(m_ctx->context);
        QString chosen;
        connect(&run, &SubmissionRun::reportFileChosen, this, [&](const QString &path) { chosen = path; });
        SubmissionInput input = baseInput({"Poster"});
        input.reportFile.clear();
        // No to the question sends the report to a fixed file in the resource folder. The signal
        // stays silent, since the user has chosen nothing.
        m_ctx->env.dialogs.answerMessage(MsgAnswer::No);
        const SubmissionResult result = runToEnd(run, input);
        QCOMPARE(result.reportPath, m_ctx->env.paths.resourceFile(QStringLiteral("tmp_submission.html")));
        QVERIFY(QFile::exists(result.reportPath));
        QVERIFY(chosen.isEmpty());

        const QString own = m_ctx->env.folder() + QStringLiteral("/mine.html");
        // Answers are used up in order. Yes followed by a cancelled file dialog brings the
        // question back, and the second Yes with a path settles it.
        m_ctx->env.dialogs.answerMessage(MsgAnswer::Yes);
        m_ctx->env.dialogs.answerSave(std::nullopt);
        m_ctx->env.dialogs.answerMessage(MsgAnswer::Yes);
        m_ctx->env.dialogs.answerSave(own);
        runToEnd(run, input);
        QCOMPARE(chosen, own);
        QVERIFY(QFile::exists(own));
    }

    void mailSettingsAreAskedFor()
    {
        m_ctx->env.registry.saveSetting(QStringLiteral("Server"), QString());
        m_ctx->env.registry.saveSetting(QStringLiteral("email"), QString());
        SubmissionRun run(m_ctx->context);
        // An empty answer stands for a cancelled input box. It ends the run as Cancelled, and
        // nothing is stored for the server.
        m_ctx->env.dialogs.answerInput(std::nullopt);
        SubmissionResult result = runToEnd(run, baseInput({"Mailer"}));
        QCOMPARE(int(result.end), int(SubmissionResult::End::Cancelled));
        QVERIFY(m_ctx->env.registry.setting(QStringLiteral("Server")).isEmpty());

        m_ctx->env.dialogs.clear();
        // The server is asked for first, then the sender's address. Both answers are stored and
        // also used by the run that asked, as the sender of the new message shows.
        m_ctx->env.dialogs.answerInput(m_sink.server());
        m_ctx->env.dialogs.answerInput(QStringLiteral("asked@example.org"));
        const int before = int(m_sink.messages().size());
        result = runToEnd(run, baseInput({"Mailer"}));
        QCOMPARE(int(result.end), int(SubmissionResult::End::Normal));
        QCOMPARE(m_ctx->env.registry.setting(QStringLiteral("Server")), m_sink.server());
        QCOMPARE(m_ctx->env.registry.setting(QStringLiteral("email")), QStringLiteral("asked@example.org"));
        QCOMPARE(m_sink.messages().size(), before + 1);
        QCOMPARE(m_sink.messages().last().mailFrom, QStringLiteral("asked@example.org"));
    }

    void webPageOnlyForWebAddresses()
    {
        SubmissionRun run(m_ctx->context);
        // Yes agrees to open the page, Ok closes the message that refuses it. The refusal is
        // therefore message 1, after the question at 0.
        m_ctx->env.dialogs.answerMessage(MsgAnswer::Yes);
        m_ctx->env.dialogs.answerMessage(MsgAnswer::Ok);
        const SubmissionResult result = runToEnd(run, baseInput({"Sneaky"}));
        QCOMPARE(int(result.end), int(SubmissionResult::End::Normal));
        // Only the report itself reaches the shell.
        QCOMPARE(m_ctx->env.shell.opened().size(), 1);
        QCOMPARE(m_ctx->env.shell.opened().first().target, baseInput({}).reportFile);
        QVERIFY(m_ctx->env.dialogs.messages().at(1).contains(QStringLiteral("not a web address")));
    }

    void aReportThatCannotBeWrittenSaysSo()
    {
        SubmissionRun run(m_ctx->context);
        SubmissionInput input = baseInput({"Poster"});
        // The folders do not exist, so the file cannot be created. The requests are sent all the
        // same, and the trouble is told in reportError while the end stays Normal.
        input.reportFile = m_ctx->env.folder() + QStringLiteral("/no/such/folder/report.html");
        const SubmissionResult result = runToEnd(run, input);
        QCOMPARE(int(result.end), int(SubmissionResult::End::Normal));
        QVERIFY(result.reportError);
        QCOMPARE(m_server->requests().size(), 2);
        QVERIFY(m_ctx->env.dialogs.lastMessage().startsWith(QStringLiteral("The Submission Report could not be written")));
        QVERIFY(m_ctx->env.shell.opened().isEmpty());
    }

    void requestsGoThroughTheProxy()
    {
        AppSettings &settings = m_ctx->env.appSettings;
        settings.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("UseProxy"), QStringLiteral("1"));
        settings.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("ProxyServer"), QStringLiteral("127.0.0.1"));
        // The local server plays the proxy. Faraway's host ends in ".invalid", a domain reserved
        // so that it never resolves, so its requests can arrive here only by way of the proxy.
        settings.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("ProxyPort"),
                             QString::number(m_server->port()));
        SubmissionRun run(m_ctx->context);
        const SubmissionResult result = runToEnd(run, baseInput({"Faraway"}));
        QCOMPARE(int(result.end), int(SubmissionResult::End::Normal));
        QCOMPARE(m_server->requests().size(), 2);
        QVERIFY(m_server->requests().first().viaProxy());
        QVERIFY(result.records.first().outcome.ok);
    }

private:
    // The values are picked for encoding: the name holds spaces and "&", and the first URL holds
    // "?", "=" and a closing "&". Since view is true, a run that writes its report also opens it,
    // which the tests count in the shell.
    SubmissionInput baseInput(const QStringList &engines) const
    {
        SubmissionInput input;
        input.engines = engines;
        input.details.firstName = QStringLiteral("Jo & Co");
        input.details.surname = QStringLiteral("Smith");
        input.details.email = QStringLiteral("me@example.org");
        input.urls = QStringList{"http://my.example/a?x=1&", "http://my.example/b"};
        input.reportFile = m_ctx->env.folder() + QStringLiteral("/report.html");
        input.view = true;
        return input;
    }

    void writeCatalogue()
    {
        // Engines are blocks separated by empty lines. A line splits at its first "=", so
        // "fname=fn=" means that the key fname has the value "fn=". Addresses for method G end in
        // "?" because the fields are appended directly.
        const QStringList lines{
            "SE9",
            "enginename=Poster",
            "submission=y",
            "method=P",
            "fname=fn=",
            "email=em=",
            "submit_extras=lang=en",
            "submit_url=url=",
            "submit_action=" + m_server->url(QStringLiteral("/post")),
            "referer=http://ref.example/",
            "resubmit=2 weeks",
            "notes=Post & pray",
            "",
            "enginename=Getter",
            "method=G",
            "fullname=key=",
            "submit_url=url=",
            "submit_action=" + m_server->url(QStringLiteral("/get?")),
            "",
            "enginename=Mailer",
            "method=email",
            "submit_action=urls@engine.example",
            "resubmit=a month",
            "",
            "enginename=Webby",
            "method=www",
            "submit_action=https://webby.example/submit",
            "",
            "enginename=Sneaky",
            "method=www",
            "submit_action=file:///etc/passwd",
            "",
            "enginename=Broken",
            "method=P",
            "submit_url=url=",
            "submit_action=" + m_server->url(QStringLiteral("/fail")),
            "",
            "enginename=Staller",
            "method=P",
            "submit_url=url=",
            "submit_action=" + m_server->url(QStringLiteral("/stall")),
            "",
            "enginename=Faraway",
            "method=G",
            "submit_url=url=",
            "submit_action=http://engine.invalid/get?",
        };
        QVERIFY(TextFile::writeLines(m_ctx->env.resource(QStringLiteral("se.dat")), lines));
    }

    // Held by value and started once, unlike the server and the context, which init makes anew for
    // every test.
    SmtpSink m_sink;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<TestToolContext> m_ctx;
};

QTEST_MAIN(TestSubmissionRun)
#include "testsubmissionrun.moc"
