// Tune Up's run without a window: it ends on its own time beside a run
// that goes on until stopped, with the result it has alone; its own Stop
// ends it at once; and what a failure says.

#include "servertools/tuneuprun.h"

#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testhttpserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString MSG_INVALID = QStringLiteral("Sorry, the server address you entered was invalid. Please try again.");

// One run together with its environment and its outcome. Build it, adjust what is needed through
// run or env, call start() and then waitForEnd(); result and tookMs are filled in by the finished
// signal. The connected lambda holds this, so the object has to stay where it was built.
struct Weighing
{
    // Declared before run and so destroyed after it: the run is built on env.services.
    TestEnvironment env;
    std::unique_ptr<TuneUpRun> run;
    std::optional<TuneUpRun::Result> result;
    QElapsedTimer clock;
    qint64 tookMs = -1;

    Weighing()
    {
        run = std::make_unique<TuneUpRun>(env.services, nullptr);
        // Both values are set in this one call, so once result holds a value tookMs is valid too,
        // which lets waitForEnd() look at result alone.
        QObject::connect(run.get(), &TuneUpRun::finished, run.get(), [this](const TuneUpRun::Result &r) {
            result = r;
            tookMs = clock.elapsed();
        });
    }
    void start(const QString &url)
    {
        clock.start();
        run->start(url);
    }
    bool waitForEnd(int ms = 30000)
    {
        return waitUntil([this] { return result.has_value(); }, ms);
    }
    // Each file as "name|size".
    QStringList files() const
    {
        QStringList out;
        for (const TuneUpRun::File &file : run->files())
            out << file.name + u'|' + file.size;
        return out;
    }
};

// A page that answers after a delay, with two images that do too.
void serveSlowSite(TestHttpServer &server)
{
    // The body is 47 bytes: 6 for the opening tag, 17 for each image and 7 for the closing tag.
    // The 1500 ms delay leaves time for a test to act at 300 ms while the page is still awaited.
    server.route(QStringLiteral("/page.html"), [](const auto &) {
        TestHttpServer::Response r;
        r.body = "<html><img src=\"a.gif\"><img src='b.gif'></html>";
        r.delayMs = 1500;
        return r;
    });
    for (const char *image : {"/a.gif", "/b.gif"}) {
        server.route(QString::fromLatin1(image), [](const auto &) {
            TestHttpServer::Response r;
            r.contentType = "image/gif";
            r.body = QByteArray(700, 'g');
            r.delayMs = 500;
            return r;
        });
    }
    server.route(QStringLiteral("/other"), [](const auto &) {
        TestHttpServer::Response r;
        r.body = "other";
        r.delayMs = 400;
        return r;
    });
}

// An https server on loopback whose certificate nobody signed: made with
// the openssl program for this test alone.
class SelfSignedServer final
{
public:
    bool listen()
    {
        if (!m_dir.isValid())
            return false;
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        // -nodes leaves the key without a passphrase, so it can be read below without one, and
        // -subj gives the name openssl would otherwise ask for at a prompt.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
        // False from waitForFinished() covers a program that could not be started as well as one
        // that took over 30 seconds; the exit code covers one that ran and failed.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return false;
        QFile keyFile(key);
        QFile certFile(cert);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(tls);
        // A client that refuses the certificate breaks off the handshake, which arrives here. The
        // socket is deleted later because it is still at work when the signal is emitted.
        QObject::connect(&m_server, &QSslServer::errorOccurred, &m_server,
                         [](QSslSocket *socket, QAbstractSocket::SocketError) { socket->deleteLater(); });
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    QTemporaryDir m_dir;
    QSslServer m_server;
};

} // namespace

// Checks TuneUpRun by what its finished signal, its file list and the recorded dialogs say, mostly
// against servers on loopback. Time is judged against a run made alone or against the delays the
// server adds, and a second run that goes on by itself shows whether the two hold each other up.
// The slots ending in _data give rows, and Qt Test calls the matching slot once for each row.
class TestTuneUpRun final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A run A on a slow page, a run B that lasts until stopped started
    // during it: A ends within its time alone plus a small margin, with
    // the files it has alone.
    void endsOnItsOwnTimeBesideAnEndlessRun()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        serveSlowSite(server);
        const QString url = server.url(QStringLiteral("/page.html"));

        Weighing alone;
        alone.start(url);
        QVERIFY(alone.waitForEnd());
        QCOMPARE(alone.result->error.number, 0);
        const QStringList expected{"/page.html|47", "a.gif|700", "b.gif|700"};
        QCOMPARE(alone.files(), expected);

        Weighing beside;
        EndlessRun other(server.url(QStringLiteral("/other")), 20);
        beside.start(url);
        // At 300 ms the page, delayed by 1500 ms, is still being awaited, so the other run begins
        // in the middle of this one.
        QTimer::singleShot(300, [&other] { other.start(); });
        QVERIFY(beside.waitForEnd());
        QVERIFY(other.running());
        other.stop();

        // With 2600 ms alone, for example, anything below 5600 ms passes.
        QVERIFY2(beside.tookMs < alone.tookMs + 3000,
                 qPrintable(QStringLiteral("%1 ms alone, %2 ms beside").arg(alone.tookMs).arg(beside.tookMs)));
        QCOMPARE(beside.result->error.number, 0);
        QVERIFY(!beside.result->cancelled);
        QCOMPARE(beside.files(), expected);
        QCOMPARE(beside.env.dialogs.messages(), QStringList{});
    }

    // Its own Stop ends it at once while the other run goes on; it says
    // nothing and leaves no scratch file.
    void ownStopWhileAnotherRuns_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("fetching the page") << QStringLiteral("/page.html");
        QTest::newRow("with its failure box open") << QStringLiteral("/missing.html");
    }
    void ownStopWhileAnotherRuns()
    {
        QFETCH(QString, where);
        TestHttpServer server;
        QVERIFY(server.listen());
        serveSlowSite(server);
        Weighing w;
        // Boxes stay unanswered, so in the second row the run is still waiting on its failure box
        // when Stop comes.
        w.env.dialogs.holdAnswers(true);
        EndlessRun other(server.url(QStringLiteral("/other")), 20);
        other.start();
        w.start(server.url(where));
        // The failure box is waited for because its moment is not fixed; the page needs just 300
        // ms, well inside its 1500 ms delay.
        if (where == QLatin1String("/missing.html"))
            QVERIFY(waitUntil([&w] { return w.env.dialogs.held() == 1; }, 5000));
        else
            QTest::qWait(300);

        QElapsedTimer sinceStop;
        sinceStop.start();
        w.run->stop();
        QVERIFY(w.waitForEnd(5000));
        // About 1200 ms of the page's delay are left when Stop comes (1500 - 300), so an end
        // within 1000 ms cannot have waited for the answer.
        QVERIFY2(sinceStop.elapsed() < 1000, qPrintable(QString::number(sinceStop.elapsed())));
        QVERIFY(w.result->cancelled);
        QVERIFY(!w.run->running());
        QVERIFY(!w.run->http().busy());
        QCOMPARE(w.env.dialogs.held(), 0);
        QVERIFY(!QFile::exists(w.env.resource(QStringLiteral("tmp.tmp"))));
        // A growing count shows that the other run is still at work; its running() alone would not
        // show that it gets anywhere.
        const int before = other.checks();
        QVERIFY(waitUntil([&] { return other.checks() > before; }, 5000));
        other.stop();
    }

    // Each row is an error as the control reports it, the address that was requested and the text
    // expected. The same ErrCannotConnect leads to two kinds of text: a refused connection or an
    // unknown host blames the address, while a certificate or redirect failure repeats the
    // description.
    void failureSays_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("message");
        const QString page = QStringLiteral("http://127.0.0.1:1/page.html");
        QTest::newRow("not found") << HttpControl::ErrStatus << "404 Not Found" << page
                                   << "This file could not be found. Please try again.";
        QTest::newRow("refused") << HttpControl::ErrCannotConnect << "The connection was refused by 127.0.0.1 port 1."
                                 << page << MSG_INVALID;
        QTest::newRow("no such host") << HttpControl::ErrCannotConnect << "The host name was not found: nowhere.test."
                                      << page << MSG_INVALID;
        QTest::newRow("a scheme entered that is not spoken")
            << HttpControl::ErrCannotConnect << "Only http and https addresses can be requested: ftp://x/?http://y"
            << "ftp://x/?http://y" << MSG_INVALID;
        QTest::newRow("page limit") << HttpControl::ErrPageTooLarge
                                    << "The page is too large: it is over the limit of 32 MB for one page." << page
                                    << "The page is too large: it is over the limit of 32 MB for one page.";
        QTest::newRow("certificate refused")
            << HttpControl::ErrCannotConnect
            << "The secure (TLS) connection failed (SSL certificate problem: self-signed certificate)." << page
            << "The secure (TLS) connection failed (SSL certificate problem: self-signed certificate).";
        // Starts like the description in the ftp row, but the requested address is http: the
        // refused scheme came from a redirect, and the description is shown unchanged.
        const QString refusedRedirect = QStringLiteral(
            "Only http and https addresses can be requested (Protocol \"file\" not supported or disabled in libcurl).");
        QTest::newRow("redirect to a refused scheme")
            << HttpControl::ErrCannotConnect << refusedRedirect << page << refusedRedirect;
        // An error with no wording of its own is shown as number, comma and description, here 75
        // for ErrLocalFile.
        QTest::newRow("other") << HttpControl::ErrLocalFile << "Path/file access error: Permission denied" << page
                               << "75, Path/file access error: Permission denied";
    }
    void failureSays()
    {
        QFETCH(int, number);
        QFETCH(QString, description);
        QFETCH(QString, requested);
        QFETCH(QString, message);
        QCOMPARE(TuneUpRun::failureFor({number, description}, requested).text, message);
    }

    // Through a real transfer: what the control refused is said, not
    // blamed on the address.
    void refusalsThroughTheControl_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("contains");
        QTest::newRow("self-signed certificate") << QStringLiteral("tls") << QStringLiteral("certificate");
        QTest::newRow("redirect to file://") << QStringLiteral("redirect") << QStringLiteral("Only http and https");
        QTest::newRow("page over the limit") << QStringLiteral("huge") << QStringLiteral("The page is too large");
    }
    void refusalsThroughTheControl()
    {
        QFETCH(QString, peer);
        QFETCH(QString, contains);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/moved"), [](const auto &) {
            TestHttpServer::Response r;
            r.status = 302;
            r.reason = "Found";
            r.headers.append({QByteArray("Location"), QByteArray("file:///etc/passwd")});
            return r;
        });
        // 3 MB in chunks of 256 KB against the 1 MB limit set below: four chunks just fill the
        // limit and the fifth goes over it.
        server.route(QStringLiteral("/huge"), [](const auto &) {
            TestHttpServer::Response r;
            r.body = QByteArray(3 * 1024 * 1024, 'x');
            r.chunkSize = 256 * 1024;
            return r;
        });
        SelfSignedServer tls;
        QString url;
        if (peer == QLatin1String("tls")) {
            if (!tls.listen())
                QSKIP("No self-signed certificate could be made here (openssl, Qt's TLS).");
            url = tls.url(QStringLiteral("/page.html"));
        } else {
            url = server.url(peer == QLatin1String("redirect") ? QStringLiteral("/moved") : QStringLiteral("/huge"));
        }
        Weighing w;
        w.run->http().setPageLimit(1024 * 1024);
        w.run->http().setTimeouts(5, 5);
        w.start(url);
        QVERIFY(w.waitForEnd());
        const QStringList messages = w.env.dialogs.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(contains), qPrintable(messages.first()));
        QVERIFY(messages.first() != MSG_INVALID);
        QVERIFY(!QFile::exists(w.env.resource(QStringLiteral("tmp.tmp"))));
    }
};

QTEST_MAIN(TestTuneUpRun)
#include "testtuneuprun.moc"
