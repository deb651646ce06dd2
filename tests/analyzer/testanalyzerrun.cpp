// The Analyzer's run without a window: that it ends on its own time while
// another run goes on, that its own Stop ends it at once wherever it
// waits, and the messages of the failures a transfer can end with.

#include "analyzer/analyzerrun.h"
#include "analyzer/wordtable.h"
#include "platform/httpcontrol.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testhttpserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Runs AnalyzerRun directly, with scripted dialogs, a recording shell and loopback servers in
// place of the user and the web. Fixture ties the run to its services and keeps what the finished
// signal brings. A case queues its dialog answers, calls start() and then wait(), which pumps
// until a result is there, so the answers must be queued before the run reaches its questions. Two
// cases put an EndlessRun beside the analysis and compare times, rows and reports, or stop the
// analysis midway. The last case provokes transfer failures and reads the final message box.
const QString MSG_DOMAIN_INCORRECT = QStringLiteral("The domain you entered is incorrect. Please try again.");

// Gives empty bytes for a file that cannot be opened, so a missing report looks like an empty one.
// Callers that compare two reports first check that one of them has the expected title.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A run over a program folder of its own, reports without pictures or
// date, so that two runs' reports compare byte for byte.
struct Fixture
{
    // The run is constructed from env.services, commonDialog, http and table, so these must stay
    // declared before it. Members are built in this order and destroyed in reverse, which keeps
    // them alive for as long as the run is.
    TestEnvironment env;
    CommonDialog commonDialog;
    WordTable table;
    HttpControl http;
    AnalyzerRun run{env.services, commonDialog, http, table};
    // Empty from start() until the finished signal arrives; wait() and the cases take a value here
    // as the sign that the run is over.
    std::optional<AnalyzerRunResult> result;
    QElapsedTimer clock;
    qint64 tookMs = -1;

    Fixture()
    {
        for (const char *flag : {"UseLargePic", "UseSmallPic", "showDate", "showTime"})
            env.registry.saveSetting(QString::fromLatin1(flag), QStringLiteral("0"));
        // Both limits must leave room for slowPage(2000), which answers after 2 s; a shorter limit
        // would end that transfer as a failure.
        http.setTimeouts(5, 5);
        // Copies the result, because the reference is good for the duration of the signal only.
        // The time is taken here and not in wait(), so that the polling of wait() adds nothing to
        // it.
        QObject::connect(&run, &AnalyzerRun::finished, &run, [this](const AnalyzerRunResult &r) {
            result = r;
            tookMs = clock.elapsed();
        });
    }

    // Clears the last result first; otherwise a second run on the same fixture would let wait()
    // return at once with the old one. The clock starts before run.start(), so work done inside
    // that call counts too.
    void start(const QString &page)
    {
        result.reset();
        tookMs = -1;
        AnalyzerRunJob job;
        job.page = page;
        clock.start();
        run.start(job);
    }

    // Returns false when the time is up with no result, so callers wrap it in QVERIFY.
    bool wait(int ms = 30000)
    {
        return waitUntil([this] { return result.has_value(); }, ms);
    }

    // Where the report goes when the save question is answered with No.
    QString temporaryReport() const { return env.resource(QStringLiteral("tmp_analysis.html")); }

    // Flattens the table into one text per row: word, share, then the counts in column order. A
    // word found once among three body words begins "stop|33.3333|1|".
    QStringList rows() const
    {
        QStringList out;
        for (const WordTable::Row &row : table.rows()) {
            QStringList cells{row.word, row.share};
            for (const int n : row.counts)
                cells << QString::number(n);
            out << cells.join(u'|');
        }
        return out;
    }

    // Returns an empty path if the page could not be written in full. The file name is fixed, so a
    // second call replaces the first page.
    QString localPage(const QByteArray &bytes)
    {
        const QString path = env.folder() + QStringLiteral("/page.html");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }
};

// 150,000 rounds of about 30 bytes make some 4.6 MB, enough for the counting to take time and for
// the large-file question to come. i % 3000 gives 3,000 different numbered words, 50 times each.
QByteArray largePage()
{
    QByteArray page = "<html><head><title>Large page</title></head><body>";
    for (int i = 0; i < 150000; ++i)
        page += "word" + QByteArray::number(i % 3000) + " and <b>more</b> words ";
    return page + "</body></html>";
}

TestHttpServer::Response slowPage(int delayMs)
{
    TestHttpServer::Response response;
    response.body = "<html><head><title>Slow page</title></head><body>" + QByteArray("slow words ").repeated(300)
                    + "</body></html>";
    response.delayMs = delayMs;
    return response;
}

// A server on loopback whose certificate nobody signed.
class SelfSignedServer final
{
public:
    // Makes a fresh key and certificate with the openssl tool and serves with them. Returns false
    // if the tool cannot be run, fails or leaves unreadable files; the caller then skips its case.
    bool listen()
    {
        QProcess openssl;
        openssl.setWorkingDirectory(m_dir.path());
        // With -x509 the certificate is signed by its own key, so no authority vouches for it.
        // With -nodes the key is written without a passphrase, which lets QSslKey read it below.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                       QStringLiteral("cert.pem")});
        // waitForFinished() is also false when the program could not be started, so a machine
        // without openssl ends here.
        if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
            return false;
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_dir.filePath(QStringLiteral("cert.pem")));
        QFile keyFile(m_dir.filePath(QStringLiteral("key.pem")));
        if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificates.first());
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        m_server.setSslConfiguration(configuration);
        // No port is given, so the system picks a free one; url() is good only after this call.
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/page").arg(m_server.serverPort()); }

private:
    QTemporaryDir m_dir;
    QSslServer m_server;
};

} // namespace

class TestAnalyzerRun final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins the default locale, so that number texts such as "33.3333" do not depend on the
    // machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The two rows spend their time differently: one waits for the network, the other is busy
    // counting words.
    void endsOnItsOwnTimeBesideAnEndlessRun_data()
    {
        QTest::addColumn<bool>("web");
        QTest::newRow("a page that answers after 2 s") << true;
        QTest::newRow("a large local page, counted") << false;
    }
    void endsOnItsOwnTimeBesideAnEndlessRun()
    {
        QFETCH(bool, web);
        TestHttpServer server;
        QVERIFY(server.listen());
        // HEAD is answered at once, so the 2 s are spent once, in the GET.
        server.route(QStringLiteral("/slow"), [](const TestHttpServer::Request &r) {
            return r.method == "HEAD" ? TestHttpServer::Response() : slowPage(2000);
        });
        server.serve(QStringLiteral("/tick"), "<html>tick</html>");

        Fixture f;
        const QString page = web ? server.url(QStringLiteral("/slow")) : f.localPage(largePage());
        QVERIFY(!page.isEmpty());
        // Answers are used up in the order of the questions. A web page gets no large-file
        // question, so a spare Yes would go to the save question and change the run.
        const auto answers = [&f, web] {
            if (!web)
                f.env.dialogs.answerMessage(MsgAnswer::Yes); // the large-file question
            f.env.dialogs.answerMessage(MsgAnswer::No);      // save the report?
        };

        answers();
        f.start(page);
        QVERIFY(f.wait());
        QCOMPARE(f.result->outcome, AnalyzerRunResult::Outcome::Done);
        const qint64 alone = f.tookMs;
        const QStringList rowsAlone = f.rows();
        const QByteArray reportAlone = readBytes(f.temporaryReport());
        QVERIFY(!rowsAlone.isEmpty());
        QVERIFY(reportAlone.contains("<title>Analysis Report</title>"));
        // Removes the first report, so that the comparison below cannot pass on a file left over
        // from the run alone.
        QFile::remove(f.temporaryReport());

        // B starts while A works and goes on until it is stopped.
        EndlessRun other(server.url(QStringLiteral("/tick")), 100);
        answers();
        f.start(page);
        // The timer needs the event loop, so the other run can start only if the analysis gives
        // control back: 300 ms into the 2 s wait, or 50 ms into the counting.
        QTimer::singleShot(web ? 300 : 50, [&other] { other.start(); });
        QVERIFY(f.wait());
        QVERIFY2(other.running(), "the other run ended before this one");
        other.stop();
        QCOMPARE(f.result->outcome, AnalyzerRunResult::Outcome::Done);
        // The slack is 3 s: a run that took 2,100 ms alone must end within 5,100 ms beside the
        // other.
        QVERIFY2(f.tookMs < alone + 3000, qPrintable(QStringLiteral("%1 ms beside, %2 ms alone").arg(f.tookMs).arg(alone)));
        QCOMPARE(f.rows(), rowsAlone);
        QCOMPARE(readBytes(f.temporaryReport()), reportAlone);
        QCOMPARE(f.result->reportPath, f.temporaryReport());
        // stop() is a request; the other run ends later in the event loop, and that is awaited
        // before the server goes.
        QVERIFY(waitUntil([&other] { return !other.running(); }, 5000));
    }

    void ownStopEndsItWhileAnotherRuns_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("during the transfer") << QStringLiteral("transfer");
        QTest::newRow("at the save question") << QStringLiteral("question");
        QTest::newRow("while the page is counted") << QStringLiteral("count");
    }
    void ownStopEndsItWhileAnotherRuns()
    {
        QFETCH(QString, where);
        TestHttpServer server;
        QVERIFY(server.listen());
        // The HEAD gets its answer and the GET gets none, so the run passes its check and then
        // hangs in the transfer.
        server.route(QStringLiteral("/stall"), [](const TestHttpServer::Request &r) {
            TestHttpServer::Response response;
            response.stall = r.method != "HEAD";
            return response;
        });
        server.serve(QStringLiteral("/tick"), "<html>tick</html>");
        EndlessRun other(server.url(QStringLiteral("/tick")), 100);
        other.start();

        Fixture f;
        QFile::remove(f.temporaryReport());
        bool stopNow = false;
        if (where == QLatin1String("transfer")) {
            // For a web page the save question comes before the fetch, so without this answer the
            // GET would not be sent.
            f.env.dialogs.answerMessage(MsgAnswer::No);
            f.start(server.url(QStringLiteral("/stall")));
            // Waits until the server has logged the GET; the HEAD has the same path and must not
            // count as the transfer.
            stopNow = waitUntil([&server] {
                for (const TestHttpServer::Request &r : server.requests()) {
                    if (r.path == "/stall" && r.method == "GET")
                        return true;
                }
                return false;
            }, 10000);
        } else if (where == QLatin1String("question")) {
            // Held answers keep the question open until release(); held() turning 1 shows that the
            // run is waiting there.
            f.env.dialogs.holdAnswers(true);
            f.env.dialogs.answerMessage(MsgAnswer::No);
            f.start(f.localPage("<p>held</p>"));
            stopNow = waitUntil([&f] { return f.env.dialogs.held() == 1; }, 10000);
        } else {
            f.env.dialogs.answerMessage(MsgAnswer::Yes);
            f.env.dialogs.answerMessage(MsgAnswer::No);
            // The first move of the progress comes from the body count.
            QObject::connect(&f.run, &AnalyzerRun::progressChanged, &f.run, [&stopNow](int p) { stopNow = p > 0; });
            f.start(f.localPage(largePage()));
            waitUntil([&stopNow] { return stopNow; }, 20000);
        }
        QVERIFY(stopNow);
        // Makes sure that the Stop meets a run still under way, not one that has just ended.
        QVERIFY(!f.result.has_value());
        const qsizetype shown = f.env.dialogs.shown().size();
        QElapsedTimer sinceStop;
        sinceStop.start();
        f.run.stop();
        QVERIFY(f.wait(5000));
        // 2 s is below the transfer limits of the fixture, so a run that merely timed out would
        // not pass for a stopped one.
        QVERIFY2(sinceStop.elapsed() < 2000, qPrintable(QString::number(sinceStop.elapsed())));
        QCOMPARE(f.result->outcome, AnalyzerRunResult::Outcome::Stopped);
        QVERIFY(!f.run.isRunning());
        QVERIFY(other.running());
        // Nothing after the Stop: no report, nothing opened, no box.
        QVERIFY(!QFile::exists(f.temporaryReport()));
        QVERIFY(f.env.shell.opened().isEmpty());
        QCOMPARE(f.env.dialogs.shown().size(), shown);
        // Lets go of the answer still held from the stopped question, after the boxes have been
        // counted.
        f.env.dialogs.release();
        other.stop();
        QVERIFY(waitUntil([&other] { return !other.running(); }, 5000));

        // The run takes the next analysis as usual.
        f.env.dialogs.holdAnswers(false);
        f.env.dialogs.answerMessage(MsgAnswer::No);
        f.start(f.localPage("<p>after the stop</p>"));
        QVERIFY(f.wait());
        QCOMPARE(f.result->outcome, AnalyzerRunResult::Outcome::Done);
        // The page has three words, so each has a share of 33.3333.
        QCOMPARE(f.rows().filter(QStringLiteral("stop|33.3333|1|")).size(), 1);
    }

    // An empty expected text fits the start of whatever message comes; in those rows the contains
    // column decides.
    void failureMessagesSayWhatHappened_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected"); // the message, or what it starts with
        QTest::addColumn<QString>("contains");
        QTest::newRow("a page over the limit") << QStringLiteral("too large") << QStringLiteral("20160, ")
                                               << QStringLiteral("too large");
        QTest::newRow("a page over the limit, declared at the check")
            << QStringLiteral("too large at the check") << QString() << QStringLiteral("too large");
        QTest::newRow("a redirect to file:// at the check")
            << QStringLiteral("file at the check") << QString() << QStringLiteral("Only http and https");
        QTest::newRow("a redirect to file:// at the fetch")
            << QStringLiteral("file at the fetch") << QStringLiteral("26002, ") << QStringLiteral("Only http and https");
        QTest::newRow("a self-signed certificate")
            << QStringLiteral("certificate") << QString() << QStringLiteral("certificate");
        QTest::newRow("nothing listens: the address is wrong")
            << QStringLiteral("closed port") << MSG_DOMAIN_INCORRECT << MSG_DOMAIN_INCORRECT;
    }
    void failureMessagesSayWhatHappened()
    {
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        QFETCH(QString, contains);
        TestHttpServer server;
        QVERIFY(server.listen());
        // The body is 20,000 times 18 bytes, 360,000 in all, against a limit of 65,536. For "too
        // large" the HEAD answer carries no body, so the size first shows at the fetch; otherwise
        // it shows at the check.
        server.route(QStringLiteral("/large"), [&failure](const TestHttpServer::Request &r) {
            TestHttpServer::Response response;
            if (r.method == "HEAD" && failure == QLatin1String("too large"))
                return response;
            response.body = QByteArray("<p>many words</p> ").repeated(20000);
            return response;
        });
        // Splits the redirect in the same way: "file at the fetch" lets the HEAD pass and
        // redirects the GET.
        server.route(QStringLiteral("/file"), [&failure](const TestHttpServer::Request &r) {
            TestHttpServer::Response response;
            if (r.method == "HEAD" && failure == QLatin1String("file at the fetch"))
                return response;
            response.status = 302;
            response.reason = "Found";
            response.headers.append(std::pair<QByteArray, QByteArray>("Location", "file:///etc/hostname"));
            return response;
        });

        Fixture f;
        f.http.setPageLimit(64 * 1024);
        SelfSignedServer secure;
        QString page;
        if (failure.startsWith(QLatin1String("too large"))) {
            page = server.url(QStringLiteral("/large"));
        } else if (failure.startsWith(QLatin1String("file"))) {
            page = server.url(QStringLiteral("/file"));
        } else if (failure == QLatin1String("certificate")) {
            if (!secure.listen())
                QSKIP("openssl could not make a certificate");
            page = secure.url();
        } else {
            // The listener lives to the end of this block only. Its port was free a moment ago and
            // has nobody listening when the run starts.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            page = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
        }
        // Meant for the save question; a run that fails at its check ends before asking it.
        f.env.dialogs.answerMessage(MsgAnswer::No);
        f.start(page);
        QVERIFY(f.wait());
        const QString message = f.env.dialogs.lastMessage();
        QVERIFY2(message.startsWith(expected), qPrintable(message));
        QVERIFY2(message.contains(contains), qPrintable(message));
        // The wrong-address text fits the closed port alone; the other failures must say what
        // really happened and must not end as Done.
        if (expected != MSG_DOMAIN_INCORRECT) {
            QVERIFY2(!message.contains(QLatin1String("you entered is incorrect")), qPrintable(message));
            QVERIFY(f.result->outcome != AnalyzerRunResult::Outcome::Done);
        }
        QVERIFY(!QFile::exists(f.temporaryReport()));
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output is included below, after the class is
// complete.
QTEST_MAIN(TestAnalyzerRun)
#include "testanalyzerrun.moc"
