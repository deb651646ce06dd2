// The Tune Up tab offscreen against the local HTTP server: the page and
// its images weighed, the failures, the recalculations and a second press
// of Start during a run.

#include "servertools/tuneuptab.h"
#include "platform/settingsstore.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testtoolcontext.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

const QString MSG_NOT_FOUND = QStringLiteral("This file could not be found. Please try again.");
const QString MSG_INVALID = QStringLiteral("Sorry, the server address you entered was invalid. Please try again.");
const QString MSG_NO_ANSWER =
    QStringLiteral("The server did not answer in time. Please check that it is running, then try again.");

// Short network limits, so a silent server ends a test quickly.
class Fixture final
{
public:
    Fixture()
    {
        // Written before the tab is built, so the limits are in place whenever the tab reads them.
        // silentServer() depends on the 1 of StallTimeout, which appears in the message it
        // expects.
        SettingsStore endpoints(tc.env.resource(QStringLiteral("endpoints.ini")));
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("ConnectTimeout"), QStringLiteral("2"));
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("StallTimeout"), QStringLiteral("1"));
        tab = std::make_unique<TuneUpTab>(tc.context);
        // Index 1 is 28.8 kbps and index 0 is 100%, the settings behind the times expected in the
        // tests that leave these lists alone.
        tab->speedList()->setCurrentIndex(1);
        tab->percentageList()->setCurrentIndex(0);
    }

    template<typename T>
    T *find(const QString &name) const
    {
        // Gives nullptr when no child has this type and name, and the callers use the result at
        // once, so the object names in the tab are part of what these tests rely on.
        return tab->findChild<T *>(name);
    }

    QTreeWidget *files() const { return find<QTreeWidget>(QStringLiteral("ListView7")); }

    // Each row as "file|size|time".
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < files()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = files()->topLevelItem(i);
            out << row->text(0) + u'|' + row->text(1) + u'|' + row->text(2);
        }
        return out;
    }

    QString weight() const { return find<QGroupBox>(QStringLiteral("Frame14(2)"))->title(); }
    // i follows the order of the speeds: 0 is 14.4 kbps, 3 is 56 and 5 is 128.
    QString line(int i) const { return find<QLabel>(QStringLiteral("Label30(%1)").arg(i))->text(); }

    // Presses Start with url in the page box.
    void press(const QString &url)
    {
        find<QLineEdit>(QStringLiteral("Text18"))->setText(url);
        find<QPushButton>(QStringLiteral("Command11"))->click();
    }
    // Presses Start; returns when the run is over.
    void startAt(const QString &url)
    {
        press(url);
        // For a refused address no run begins and this returns at once. On a time-out QVERIFY
        // leaves just this helper: the test is marked as failed but carries on with its next line.
        QVERIFY(waitUntil([this] { return !tab->running(); }));
    }

    // Declared before tab and so destroyed after it. The tab goes on using tc.context after
    // construction: weighsPageAndImages() replaces setCaption later and still receives the
    // captions.
    TestToolContext tc;
    std::unique_ptr<TuneUpTab> tab;
};

QByteArray bytes(int count)
{
    return QByteArray(count, 'x');
}

// A page of exactly size bytes holding the given tags.
QByteArray pageOf(int size, const QByteArray &tags)
{
    // The frame takes 26 bytes and the rest is filled with blanks after the closing tag, so size
    // has to be at least 26 plus the length of tags. With no tags, a size of 100 gets 74 blanks.
    QByteArray page = "<html><body>" + tags + "</body></html>";
    return page + QByteArray(size - page.size(), ' ');
}

} // namespace

// Drives a TuneUpTab as a user would, by filling its boxes and pressing its buttons, against a
// server on loopback. A typical test sets up the server's answers, builds a Fixture, starts a run,
// waits for it to end and reads back the rows, the totals and the recorded dialogs. Several also
// check what a run must put back or clear away: the caption, the cursor and the scratch file.
// Slots ending in _data supply rows for the slot of the same name.
class TestTuneUpTab final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusesBadAddresses_data();
    void refusesBadAddresses();
    void weighsPageAndImages();
    void largePagesWeighExactly_data();
    void largePagesWeighExactly();
    void missingImageEndsRun();
    void pageOverTheLimitSaysSo_data();
    void pageOverTheLimitSaysSo();
    void recalculates_data();
    void recalculates();
    void refusedPort();
    void silentServer();
    void secondStartIsRefused();
    void sortsSizesAsNumbers();
    void enterInThePageBoxStarts();
};

void TestTuneUpTab::refusesBadAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << "You must enter a valid URL.";
    QTest::newRow("scheme only") << "http://" << "You must enter a valid URL.";
    QTest::newRow("bare host") << "www.example.com" << "Your URL must start with 'http://'";
}

void TestTuneUpTab::refusesBadAddresses()
{
    QFETCH(QString, url);
    QFETCH(QString, message);
    Fixture f;
    f.startAt(url);
    QCOMPARE(f.tc.env.dialogs.messages(), QStringList{message});
    QCOMPARE(f.tc.env.dialogs.shown().last().icon, MsgIcon::Information);
    // The address is refused before a row for it is listed, unlike a page that fails later, which
    // keeps its row.
    QCOMPARE(f.files()->topLevelItemCount(), 0);
}

void TestTuneUpTab::weighsPageAndImages()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // The data: image has no address to request. It is listed with an empty size and time, adds
    // nothing to the weight and causes no fourth request.
    server.serve(QStringLiteral("/dir/page.html"),
                 pageOf(1000, "<img src=\"logo.gif\"><IMG SRC='/img/a.gif'><img src=\"data:image/gif;base64,R0\">"));
    server.serve(QStringLiteral("/dir/logo.gif"), bytes(2000), "image/gif");
    server.serve(QStringLiteral("/img/a.gif"), bytes(2000), "image/gif");
    Fixture f;
    QStringList captions;
    f.tc.context.setCaption = [&](const QString &text) { captions << text; };

    f.startAt(server.url(QStringLiteral("/dir/page.html")));

    QCOMPARE(f.tc.env.dialogs.messages(), QStringList{});
    // Times are size * 8 / speed at 28800 bits per second: 8000 / 28800 gives .3 and 16000 / 28800
    // gives .6. There is no zero before the point.
    QCOMPARE(f.rows(), (QStringList{"/dir/page.html|1000|.3", "logo.gif|2000|.6", "/img/a.gif|2000|.6",
                                    "data:image/gif;base64,R0||"}));
    // 5000 bytes / 1024 = 4.88, shown as 4.9. The lines use the same total in bits: 40000 / 14400
    // = 2.8 and 40000 / 128000 = .3.
    QCOMPARE(f.weight(), QStringLiteral("Total Page Weight: 4.9K"));
    QCOMPARE(f.line(0), QStringLiteral("14.4 kbps:   2.8 seconds"));
    QCOMPARE(f.line(5), QStringLiteral("128 kbps:    .3 seconds"));
    QCOMPARE(captions.last(), QStringLiteral("Tarnwick"));
    QVERIFY(captions.contains(QStringLiteral("Tarnwick - retrieving ") + server.url(QStringLiteral("/dir/logo.gif"))));
    QCOMPARE(server.requests().size(), 3);
    QVERIFY(server.requests()[1].header("Host").startsWith("127.0.0.1"));
    // Weighed as stored: never compressed on the fly.
    for (const TestHttpServer::Request &request : server.requests())
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
    QVERIFY(!QFile::exists(f.tc.env.resource(QStringLiteral("tmp.tmp"))));
    QVERIFY(!f.tab->running());
    QVERIFY(!QApplication::overrideCursor());
}

void TestTuneUpTab::largePagesWeighExactly_data()
{
    QTest::addColumn<int>("chunkSize");
    QTest::newRow("with a length") << 0;
    QTest::newRow("chunked") << 50000;
}

// Pages and images well past the HTTP control's buffering, their images
// named the way real pages name them (src after other attributes, named
// twice): every size is the body's own length, every image weighed once.
void TestTuneUpTab::largePagesWeighExactly()
{
    QFETCH(int, chunkSize);
    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray tags = "<img alt=\"star\" class=\"align-center\" src=\"../_images/star.png\" />"
                            "<IMG width=10 SRC=big.jpg>"
                            "<img alt=\"star again\" src='../_images/star.png'>";
    const auto chunked = [chunkSize](const QByteArray &body, const QByteArray &type) {
        // The answer is produced when a request comes in, after this outer call has returned, so
        // body, type and chunkSize are captured by value.
        return [body, type, chunkSize](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.contentType = type;
            r.body = body;
            r.chunkSize = chunkSize;
            return r;
        };
    };
    server.route(QStringLiteral("/doc/library/page.html"), chunked(pageOf(1684486, tags), "text/html"));
    server.route(QStringLiteral("/doc/_images/star.png"), chunked(bytes(311906), "image/png"));
    server.route(QStringLiteral("/doc/library/big.jpg"), chunked(bytes(1300000), "image/jpeg"));
    Fixture f;

    f.startAt(server.url(QStringLiteral("/doc/library/page.html")));

    QCOMPARE(f.tc.env.dialogs.messages(), QStringList{});
    QCOMPARE(f.rows(), (QStringList{"/doc/library/page.html|1684486|467.9", "../_images/star.png|311906|86.6",
                                    "big.jpg|1300000|361.1"}));
    QCOMPARE(server.requests().size(), 3);
    // 1684486 + 311906 + 1300000 = 3296392 bytes, which is 3219.1 K of 1024 bytes.
    QCOMPARE(f.weight(), QStringLiteral("Total Page Weight: 3219.1K"));
    QVERIFY(!QFile::exists(f.tc.env.resource(QStringLiteral("tmp.tmp"))));
}

void TestTuneUpTab::pageOverTheLimitSaysSo_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("the page") << "/huge.html" << QStringList{"/huge.html||"};
    // The page keeps its size of 1000 but has no time: times are filled in once the whole run has
    // succeeded.
    QTest::newRow("an image") << "/page.html" << QStringList{"/page.html|1000|", "huge.png||"};
}

// A body past the page limit (here 1 MB, sent without a length, so only
// counting can stop it) ends the run with the control's sentence, and
// leaves no scratch file behind.
void TestTuneUpTab::pageOverTheLimitSaysSo()
{
    QFETCH(QString, path);
    QFETCH(QStringList, rows);
    TestHttpServer server;
    QVERIFY(server.listen());
    const auto huge = [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.body = QByteArray(3 * 1024 * 1024, 'x');
        r.chunkSize = 256 * 1024;
        return r;
    };
    server.route(QStringLiteral("/huge.html"), huge);
    server.route(QStringLiteral("/huge.png"), huge);
    server.serve(QStringLiteral("/page.html"), pageOf(1000, "<img alt='' src=\"huge.png\">"));
    Fixture f;
    f.tab->http().setPageLimit(1024 * 1024);

    f.startAt(server.url(path));

    QCOMPARE(f.tc.env.dialogs.messages().size(), 1);
    QVERIFY2(f.tc.env.dialogs.lastMessage().startsWith(QStringLiteral("The page is too large")),
             qPrintable(f.tc.env.dialogs.lastMessage()));
    QCOMPARE(f.rows(), rows);
    QVERIFY(!QFile::exists(f.tc.env.resource(QStringLiteral("tmp.tmp"))));
    QVERIFY(!f.tab->running());
}

void TestTuneUpTab::missingImageEndsRun()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // A run that succeeds comes first, so there are totals on display for the failing run to
    // clear. 500 / 1024 gives the .5K.
    server.serve(QStringLiteral("/small.html"), pageOf(500, ""));
    server.serve(QStringLiteral("/page.html"), pageOf(1000, "<img src=\"gone.gif\"><img src=\"b.gif\">"));
    server.serve(QStringLiteral("/b.gif"), bytes(10), "image/gif");
    Fixture f;
    f.startAt(server.url(QStringLiteral("/small.html")));
    const QString weightBefore = f.weight();
    const QString lineBefore = f.line(0);
    QCOMPARE(weightBefore, QStringLiteral("Total Page Weight: .5K"));

    f.startAt(server.url(QStringLiteral("/page.html")));

    QCOMPARE(f.tc.env.dialogs.messages(), QStringList{MSG_NOT_FOUND});
    QCOMPARE(f.tc.env.dialogs.shown().last().icon, MsgIcon::Information);
    // The run stops at the first image that fails: b.gif is listed, but its size stays empty
    // although the server has it.
    QCOMPARE(f.rows(), (QStringList{"/page.html|1000|", "gone.gif||", "b.gif||"}));
    // The totals of the run before belong to another page: they are gone.
    QCOMPARE(f.weight(), QStringLiteral("Total Page Results"));
    QCOMPARE(f.line(0), QStringLiteral("14.4 kbps:   "));
    QVERIFY(f.line(0) != lineBefore);
    QCOMPARE(f.tc.caption, QStringLiteral("Tarnwick"));
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!QFile::exists(f.tc.env.resource(QStringLiteral("tmp.tmp"))));
}

void TestTuneUpTab::recalculates_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("percentage");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QString>("line0");
    QTest::addColumn<QString>("line3");
    // A page of 1000 bytes with one image of 2000: 24000 bits.
    QTest::newRow("28.8 at 100%") << 1 << 0 << QStringList{".3", ".6"} << "14.4 kbps:   1.7 seconds"
                                  << "56 kbps:     .4 seconds";
    // Index 8 is 50% although index 1 is 95% and index 5 is 75%, so a percentage cannot be worked
    // out from its index in steps of five.
    QTest::newRow("14.4 at 50%") << 0 << 8 << QStringList{".6", "1.1"} << "14.4 kbps:   3.3 seconds"
                                 << "56 kbps:     .9 seconds";
    QTest::newRow("128 at 95%") << 5 << 1 << QStringList{".1", ".1"} << "14.4 kbps:   1.8 seconds"
                                << "56 kbps:     .5 seconds";
    QTest::newRow("56 at 75%") << 3 << 5 << QStringList{".1", ".3"} << "14.4 kbps:   2.2 seconds"
                               << "56 kbps:     .6 seconds";
}

void TestTuneUpTab::recalculates()
{
    QFETCH(int, speed);
    QFETCH(int, percentage);
    QFETCH(QStringList, times);
    QFETCH(QString, line0);
    QFETCH(QString, line3);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/p.html"), pageOf(1000, "<img src=\"i.gif\">"));
    server.serve(QStringLiteral("/i.gif"), bytes(2000), "image/gif");
    Fixture f;
    f.startAt(server.url(QStringLiteral("/p.html")));
    QCOMPARE(f.weight(), QStringLiteral("Total Page Weight: 2.9K"));

    // No second run is started: the new figures come from the sizes already in hand. In the first
    // data row both lists are already at these indexes, so no change signal is sent and the values
    // are those of the run.
    f.find<QComboBox>(QStringLiteral("Combo2"))->setCurrentIndex(speed);
    f.find<QComboBox>(QStringLiteral("Combo3"))->setCurrentIndex(percentage);

    QCOMPARE(f.files()->topLevelItem(0)->text(2), times[0]);
    QCOMPARE(f.files()->topLevelItem(1)->text(2), times[1]);
    QCOMPARE(f.line(0), line0);
    QCOMPARE(f.line(3), line3);
    QCOMPARE(f.weight(), QStringLiteral("Total Page Weight: 2.9K"));

    // Back at the full speed the lines are those of the run again.
    f.find<QComboBox>(QStringLiteral("Combo3"))->setCurrentIndex(0);
    QCOMPARE(f.line(0), QStringLiteral("14.4 kbps:   1.7 seconds"));
}

void TestTuneUpTab::refusedPort()
{
    // Listening and closing again yields a port that was free a moment ago, so a connection to it
    // is refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    Fixture f;
    f.startAt(QStringLiteral("http://127.0.0.1:%1/page.html").arg(port));
    QCOMPARE(f.tc.env.dialogs.messages(), QStringList{MSG_INVALID});
    QCOMPARE(f.rows(), QStringList{"/page.html||"});
    QVERIFY(!QApplication::overrideCursor());
}

void TestTuneUpTab::silentServer()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/slow.html"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        // The connection is accepted but no answer follows, so it is the stall limit and not the
        // connect limit that ends the run.
        r.stall = true;
        return r;
    });
    Fixture f;
    QElapsedTimer timer;
    timer.start();
    f.startAt(server.url(QStringLiteral("/slow.html")));
    QVERIFY(timer.elapsed() < 10000);
    QCOMPARE(f.tc.env.dialogs.messages(),
             QStringList{MSG_NO_ANSWER + QStringLiteral("\n\nThe server stopped sending: nothing arrived for 1 seconds.")});
    QVERIFY(!f.tab->running());
}

void TestTuneUpTab::secondStartIsRefused()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/p.html"), pageOf(300, "<img src=\"slow.gif\">"));
    server.route(QStringLiteral("/slow.gif"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.contentType = "image/gif";
        r.body = bytes(400);
        r.chunkSize = 100;
        r.chunkDelayMs = 50;
        return r;
    });
    server.serve(QStringLiteral("/other.html"), pageOf(100, ""));
    Fixture f;
    bool pressed = false;
    // Pressing from inside DataArrived guarantees that a run is under way. The wait for slow.gif
    // means the page has already been weighed, and the flag limits it to one press, since the
    // signal can come several times for one file.
    connect(&f.tab->http(), &HttpControl::DataArrived, f.tab.get(), [&] {
        if (pressed || !f.tab->http().URL().endsWith(QLatin1String("slow.gif")))
            return;
        pressed = true;
        f.press(server.url(QStringLiteral("/other.html")));
    });

    f.startAt(server.url(QStringLiteral("/p.html")));

    QVERIFY(pressed);
    QCOMPARE(f.tc.env.dialogs.messages(), QStringList{});
    QCOMPARE(f.rows(), (QStringList{"/p.html|300|.1", "slow.gif|400|.1"}));
    for (const TestHttpServer::Request &r : server.requests())
        QVERIFY(r.path != "/other.html");
}

void TestTuneUpTab::sortsSizesAsNumbers()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // The sizes 1000, 90 and 200 tell the two orders apart: as text 1000 comes before 200 and 90,
    // as numbers it comes last.
    server.serve(QStringLiteral("/p.html"), pageOf(1000, "<img src=\"a.gif\"><img src=\"b.gif\">"));
    server.serve(QStringLiteral("/a.gif"), bytes(90), "image/gif");
    server.serve(QStringLiteral("/b.gif"), bytes(200), "image/gif");
    Fixture f;
    f.startAt(server.url(QStringLiteral("/p.html")));
    QHeaderView *header = f.files()->header();
    // The signal is emitted directly, which needs no shown window. The first click sorts upwards,
    // and a second on the same column reverses it.
    Q_EMIT header->sectionClicked(1);
    QCOMPARE(f.files()->topLevelItem(0)->text(0), QStringLiteral("a.gif"));
    QCOMPARE(f.files()->topLevelItem(2)->text(0), QStringLiteral("/p.html"));
    Q_EMIT header->sectionClicked(1);
    QCOMPARE(f.files()->topLevelItem(0)->text(0), QStringLiteral("/p.html"));
    // A new column keeps the direction.
    Q_EMIT header->sectionClicked(0);
    QCOMPARE(f.files()->topLevelItem(0)->text(0), QStringLiteral("b.gif"));
}

void TestTuneUpTab::enterInThePageBoxStarts()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/p.html"), pageOf(100, ""));
    Fixture f;
    auto *page = f.find<QLineEdit>(QStringLiteral("Text18"));
    page->setText(server.url(QStringLiteral("/p.html")));
    QTest::keyClick(page, Qt::Key_Return);
    // The key press is handled before keyClick() returns, so the run is already going when the
    // wait begins.
    QVERIFY(waitUntil([&f] { return !f.tab->running(); }));
    // 800 bits / 28800 = .03 rounds to zero, which is shown as the point alone.
    QCOMPARE(f.rows(), QStringList{"/p.html|100|."});
}

// The tab is made of widgets, so the main function has to create a full QApplication before the
// tests run.
QTEST_MAIN(TestTuneUpTab)
#include "testtuneuptab.moc"
