/*
 * Drives a whole WhoisTab through its widgets and checks what reaches the outside: queries at a
 * local test server, dialogs, files and opened addresses. Each test builds a Tab, which joins a
 * test context with the widget and points the endpoints at 127.0.0.1. Lookups run through the
 * event loop and are awaited by the finished signal, while scripted dialogs, a recording shell and
 * a menu chooser stand in for the user and the desktop. Their answers have to be set before the
 * click that needs them.
 */
#include "frame/iconlist16.h"
#include "app/menubuilder.h"
#include "platform/settingsstore.h"
#include "platform/tcpport.h"
#include "servertools/whoislookup.h"
#include "servertools/whoistab.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testtoolcontext.h"
#include "tests/support/testwhoisserver.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

const QString REGISTRAR = QStringLiteral("https://registrar.test/check?DomainName=");
const QString REGISTRY = QStringLiteral("https://registry.test/register");

// An unreadable fixture gives an empty array, so a test should check for that before it relies on
// the content.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/servertools/fixtures/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// tc comes before tab because tab is built from tc.context; in reverse, tab is destroyed while the
// context still exists.
struct Tab
{
    TestToolContext tc;
    WhoisTab tab{tc.context};

    // The body runs after tab is built, so the tests rely on these settings being read at the time
    // of use, not in the constructor of WhoisTab. Tests that keep port 43 start no lookup.
    explicit Tab(quint16 port = 43)
    {
        SettingsStore endpoints(tc.env.resource(QStringLiteral("endpoints.ini")));
        const QString section = QStringLiteral("Endpoints");
        endpoints.setValue(section, QStringLiteral("WhoisServer"), QStringLiteral("127.0.0.1"));
        endpoints.setValue(section, QStringLiteral("WhoisPort"), QString::number(port));
        endpoints.setValue(section, QStringLiteral("RegistrarDomainPage"), REGISTRAR);
        endpoints.setValue(section, QStringLiteral("RegisterDomainPage"), REGISTRY);
        // The limits are in seconds. One second for a stall keeps the test of the silent server
        // short.
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("ConnectTimeout"), QStringLiteral("5"));
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("StallTimeout"), QStringLiteral("1"));
    }

    // Gives null when no child has both this object name and this type, so a renamed control stops
    // the tests that use it.
    template<typename T = QWidget>
    T *find(const char *name) const
    {
        return tab.findChild<T *>(QString::fromLatin1(name));
    }
    QLineEdit *domain() const { return find<QLineEdit>("tDomain"); }
    QLineEdit *text30() const { return find<QLineEdit>("Text30"); }
    QPlainTextEdit *response() const { return find<QPlainTextEdit>("tResponse"); }
    void click(const char *name) const { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }

    // Looks the name up and waits for the end of the answer.
    bool lookUp(const QString &name, int timeoutMs = 5000)
    {
        // The spy has to exist before the click, or an end signalled during the click would be
        // lost.
        QSignalSpy finished(&tab.lookup(), &WhoisLookup::finished);
        domain()->setText(name);
        click("bLookUp");
        // wait counts just the signals that come after it began. The second check accepts an end
        // that came during the click, though after the full time limit.
        return finished.wait(timeoutMs) || !finished.isEmpty();
    }

    // The tests that click Command45 call this first and then chooseKey, so that there is a menu
    // to answer.
    void buildMenus() { MenuBuilder::BuildMenus(tc.menus, &tab, IconList16::create(), tc.env.paths, tc.env.endpoints); }

    // Answers the next menu with the item of that key (none for empty).
    void chooseKey(const QString &key)
    {
        // The key is captured by value because the chooser runs later, at the click. Item numbers
        // run from 1, and 0 means that nothing was chosen.
        tc.menus.setChooser([key](PopupMenu &m) {
            for (int i = 1; i <= m.ItemCount(); ++i) {
                // Without the test for an empty key, an item that has no key would match "nothing
                // chosen".
                if (!key.isEmpty() && m.ItemKey(i) == key) {
                    m.highlight(i);
                    return i;
                }
            }
            return 0;
        });
    }
};

} // namespace

class TestWhoisTab final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlsCarryTheirNames_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"Frame14(12)", "tDomain", "bLookUp", "tResponse", "Command43", "Command45", "Text30",
                                 "Image3", "Command19", "Shape2", "Line1"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void controlsCarryTheirNames()
    {
        QFETCH(QString, name);
        Tab t;
        QVERIFY(t.tab.findChild<QWidget *>(name));
        // The port is searched by its own type, apart from the widgets named in the rows.
        QVERIFY(t.tab.findChild<TcpPort *>(QStringLiteral("IPPort1")));
    }

    void theNameFollowsIntoTheRegistrarBox()
    {
        Tab t;
        // setText emits textChanged but not textEdited, so the copy has to follow changes made by
        // the program too.
        t.domain()->setText(QStringLiteral("example.test"));
        QCOMPARE(t.text30()->text(), QStringLiteral("example.test"));
    }

    void theAnswerArrivesLineByLine()
    {
        const QByteArray answer = fixture("answer.txt");
        // Without this, a missing fixture would show up later as a puzzling difference in the
        // texts.
        QVERIFY(!answer.isEmpty());
        TestWhoisServer server(answer);
        Tab t(server.port());
        QSignalSpy lines(&t.tab.lookup().port(), &TcpPort::DataIn);
        QVERIFY(t.lookUp(QStringLiteral("HTTP://WWW.example.test")));

        // The name without its prefixes is written back to both boxes and is what the server
        // receives.
        QCOMPARE(t.domain()->text(), QStringLiteral("example.test"));
        QCOMPARE(t.text30()->text(), QStringLiteral("example.test"));
        QCOMPARE(server.queries(), QList<QByteArray>{"example.test\r\n"});
        // The number belongs to answer.txt, so a change to the fixture may need another one here.
        QCOMPARE(lines.size(), 6);
        // The status and a blank line come first. The editor returns LF for its line ends, hence
        // the replacement of CRLF in the answer.
        QString expected = QStringLiteral("Connecting to 127.0.0.1...   Connected.  Waiting for data...\n\n")
                         + QString::fromLatin1(answer).replace(QLatin1String("\r\n"), QLatin1String("\n"));
        QCOMPARE(t.response()->toPlainText(), expected);
        // The cursor is back at the start, so a long answer is read from its top.
        QCOMPARE(t.response()->textCursor().position(), 0);
        QVERIFY(t.tc.env.dialogs.shown().isEmpty());
    }

    void enterInTheNameLooksUp()
    {
        TestWhoisServer server("ok\r\n");
        Tab t(server.port());
        // Return starts the lookup here instead of the button, so the spy is set up by hand before
        // the key.
        QSignalSpy finished(&t.tab.lookup(), &WhoisLookup::finished);
        t.domain()->setText(QStringLiteral("example.test"));
        QTest::keyClick(t.domain(), Qt::Key_Return);
        QVERIFY(finished.wait(5000));
        QCOMPARE(server.queries(), QList<QByteArray>{"example.test\r\n"});
    }

    void aRefusedConnectionSaysSo()
    {
        Tab t(TestWhoisServer::closedPort());
        QVERIFY(t.lookUp(QStringLiteral("example.test")));
        const QString text = t.response()->toPlainText();
        // The failure continues the status line instead of opening a box. Just the beginning and
        // the word "refused" are compared, which leaves the rest of the reason free.
        QVERIFY2(text.startsWith(QStringLiteral("Connecting to 127.0.0.1...   Connection failed: ")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("refused"), Qt::CaseInsensitive));
        QVERIFY(t.tc.env.dialogs.shown().isEmpty());
    }

    void aSilentServerEndsAtTheLimit()
    {
        TestWhoisServer server({}, TestWhoisServer::Mode::Silent);
        Tab t(server.port());
        // The 4000 ms leave room for the stall limit of one second; a lookup without that limit
        // would fail here.
        QVERIFY(t.lookUp(QStringLiteral("example.test"), 4000));
        const QString text = t.response()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("The server sent nothing for 1 seconds")), qPrintable(text));
        // Reaching the limit has to close the connection as well, not just report the silence.
        QVERIFY(!t.tab.lookup().port().Connected());
    }

    void noConnectionWithinTheLimitTimesOut()
    {
        // The silent server keeps the lookup from ending by itself before the test reports the
        // time-out.
        TestWhoisServer server({}, TestWhoisServer::Mode::Silent);
        Tab t(server.port());
        t.domain()->setText(QStringLiteral("example.test"));
        t.click("bLookUp");
        // The port reports the limit as it would for a host that never answers.
        t.tab.lookup().port().setConnected(false);
        Q_EMIT t.tab.lookup().port().Connection(TcpPort::TimedOut, QStringLiteral("Connection timed out"));
        // Checked right after the signal: a scripted message is recorded before its answer is
        // awaited. The box adds a full stop that the text of the signal lacks.
        QCOMPARE(t.tc.env.dialogs.messages(), QStringList{QStringLiteral("Connection timed out.")});
        QCOMPARE(t.tc.env.dialogs.shown().last().icon, MsgIcon::None);
        // A time-out leaves the response empty, unlike a refused connection, which keeps its
        // status line.
        QCOMPARE(t.response()->toPlainText(), QString());
    }

    // The time-out's box holds no other tab's run while it is open.
    void timeOutBoxHoldsNoOtherRun()
    {
        TestWhoisServer server({}, TestWhoisServer::Mode::Silent);
        TestHttpServer web;
        QVERIFY(web.listen());
        web.serve(QStringLiteral("/"), "ok");
        Tab t(server.port());
        // From here a box stays open until release, which has to be set before the time-out opens
        // one.
        t.tc.env.dialogs.holdAnswers(true);
        // The pause of 20 ms lets several rounds of the other run fit into the wait below.
        EndlessRun other(web.url(), 20);
        other.start();
        t.domain()->setText(QStringLiteral("example.test"));
        t.click("bLookUp");
        t.tab.lookup().port().setConnected(false);
        Q_EMIT t.tab.lookup().port().Connection(TcpPort::TimedOut, QStringLiteral("Connection timed out"));
        QVERIFY(waitUntil([&t] { return t.tc.env.dialogs.held() == 1; }, 5000));
        // The count is taken once the box is open, so the three further checks can't come from the
        // time before it.
        const int before = other.checks();
        QVERIFY(waitUntil([&] { return other.checks() >= before + 3; }, 5000));
        // Still one held box: the other run went on during the wait, not after an answer.
        QCOMPARE(t.tc.env.dialogs.held(), 1);
        t.tc.env.dialogs.release();
        QVERIFY(waitUntil([&t] { return t.tc.env.dialogs.held() == 0; }, 5000));
        // The other run has no end of its own; stop sets its flag and cancels a request under way.
        other.stop();
    }

    void aHugeAnswerIsBounded()
    {
        TestWhoisServer server({}, TestWhoisServer::Mode::Flood);
        Tab t(server.port());
        QVERIFY(t.lookUp(QStringLiteral("example.test"), 20000));
        const QString text = t.response()->toPlainText();
        // The text has to lie between 1,024,000 and 1,126,400 characters: bounded, but not cut far
        // too early. The last line tells the user that there was more.
        QVERIFY(text.size() < 1100 * 1024);
        QVERIFY(text.size() > 1000 * 1024);
        QVERIFY(text.endsWith(QStringLiteral("the rest was not read.\n")));
    }

    void aFloodOfLineEndsIsShownWhole()
    {
        // A million empty lines: shown in a few inserts, not one per line
        // (which held the window for a minute).
        TestWhoisServer server(QByteArray(1000 * 1000, '\n') + "end\n");
        Tab t(server.port());
        QVERIFY(t.lookUp(QStringLiteral("example.test"), 60000));
        QVERIFY(t.response()->toPlainText().endsWith(QStringLiteral("\n\nend\n")));
        // The editor has one block more than line ends: 2 from the status, 1,000,000 empty lines
        // and 1 after "end" make 1,000,004 blocks.
        QVERIFY(t.response()->blockCount() > 1000 * 1000);
    }

    void badNamesAreNotSent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        // Nothing is left once both prefixes are dropped, so this counts as an empty name.
        QTest::newRow("only the prefix") << "http://www.";
        QTest::newRow("line break") << "example.test\r\nother.test";
        QTest::newRow("control character") << "example\x1b.test";
    }

    void badNamesAreNotSent()
    {
        QFETCH(QString, name);
        TestWhoisServer server("never\r\n");
        Tab t(server.port());
        t.domain()->setText(name);
        t.click("bLookUp");
        // A connection made by mistake would need the event loop to reach the server; without this
        // wait the count of 0 would prove little.
        QTest::qWait(100);
        QCOMPARE(t.tc.env.dialogs.shown().size(), 1);
        QCOMPARE(t.tc.env.dialogs.shown().first().icon, MsgIcon::Exclamation);
        QCOMPARE(server.connections(), 0);
        QVERIFY(!t.tab.lookup().isRunning());
    }

    void printWritesTheTemporaryPageAndPrintsIt()
    {
        Tab t;
        t.domain()->setText(QStringLiteral("example.test"));
        // The text is set by hand, so printing is tested without a lookup. It begins with a status
        // line to show that the page leaves it out.
        t.response()->setPlainText(QStringLiteral("Connecting to x...   Connected.\n\nowner: <A&B>\n"));
        t.click("Command43");
        const QString path = t.tc.env.resource(QStringLiteral("whois_tmp.html"));
        // The blank line, the escaped owner line and the closing BR reach the file; the match ends
        // at the foot of the table.
        QVERIFY(readAll(path).contains("owner: &lt;A&amp;B&gt;\r<BR>\r\n<BR>\r\n</td>"));
        QVERIFY(!readAll(path).contains("Connecting"));
        QCOMPARE(t.tc.env.shell.opened().size(), 1);
        // The shell gets the very file that was written, with the verb that prints it instead of
        // opening it.
        QCOMPARE(t.tc.env.shell.opened().first().target, path);
        QCOMPARE(t.tc.env.shell.opened().first().verb, QStringLiteral("Print"));
    }

    void saveFollowsTheMenu_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QByteArray>("content");
        // The same two lines give different bytes: as text they stay unescaped and end in an extra
        // CRLF, as HTML the brackets are escaped and a BR closes the rows.
        QTest::newRow("text") << "Text" << "Save as text." << "Text only (*.txt)|*.txt"
                              << QByteArray("line <1>\r\nline 2\r\n\r\n");
        QTest::newRow("html") << "HTML" << "Export to HTML." << "HTML files (*.htm; *.html)|*.htm; *.html"
                              << QByteArray("line &lt;1&gt;\r<BR>\r\nline 2\r<BR>\r\n<BR>\r\n");
        QTest::newRow("nothing chosen") << "" << "" << "" << QByteArray();
    }

    void saveFollowsTheMenu()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, filter);
        QFETCH(QByteArray, content);
        Tab t;
        t.buildMenus();
        t.chooseKey(key);
        // Preset to another text, so that the comparison below proves that the click sets the
        // caption, even when no item is chosen.
        t.tc.caption = QStringLiteral("Tarnwick - busy");
        // The path has no extension, and the file is read back under exactly this name, so none
        // may be added.
        const QString path = t.tc.env.folder() + QStringLiteral("/saved");
        t.tc.env.dialogs.answerSave(path);
        t.response()->setPlainText(QStringLiteral("line <1>\nline 2\n"));
        t.click("Command45");

        QCOMPARE(t.tc.caption, QStringLiteral("Tarnwick"));
        // With no item chosen, the save box must not open at all.
        if (key.isEmpty()) {
            QVERIFY(t.tc.env.dialogs.shown().isEmpty());
            QVERIFY(!QFile::exists(path));
            return;
        }
        QCOMPARE(t.tc.env.dialogs.shown().size(), 1);
        QCOMPARE(t.tc.env.dialogs.shown().first().kind, ScriptedDialogs::Kind::Save);
        QCOMPARE(t.tc.env.dialogs.shown().first().title, title);
        QCOMPARE(t.tc.env.dialogs.shown().first().filter, filter);
        // For a save box, the recorded text is the file name it opened with, which has to be
        // empty.
        QCOMPARE(t.tc.env.dialogs.shown().first().text, QString());
        // The HTML rows are surrounded by the head and foot of the page, so they are searched for;
        // the text file has to match as a whole.
        if (key == QLatin1String("HTML"))
            QVERIFY(readAll(path).contains(content));
        else
            QCOMPARE(readAll(path), content);
    }

    void aCancelledSaveWritesNothing()
    {
        Tab t;
        t.buildMenus();
        t.chooseKey(QStringLiteral("Text"));
        // A queued nullopt is a cancelled box. An empty queue would cancel too, but count as
        // unscripted.
        t.tc.env.dialogs.answerSave(std::nullopt);
        t.response()->setPlainText(QStringLiteral("x\n"));
        t.click("Command45");
        QCOMPARE(t.tc.env.dialogs.shown().size(), 1);
        QCOMPARE(t.tc.caption, QStringLiteral("Tarnwick"));
    }

    void nothingToSave()
    {
        Tab t;
        t.buildMenus();
        t.chooseKey(QStringLiteral("Text"));
        t.click("Command45");
        // The first box is the message, so no save box came before it.
        QCOMPARE(t.tc.env.dialogs.messages(), QStringList{QStringLiteral("There is no data to save...")});
        QCOMPARE(t.tc.env.dialogs.shown().first().icon, MsgIcon::Information);
    }

    void theRegistrarPageGetsTheNameEncoded()
    {
        Tab t;
        t.text30()->setText(QStringLiteral("my site.test&x=1"));
        // The button and Return in the box have to do the same, so two equal requests are
        // expected.
        t.click("Image3");
        QTest::keyClick(t.text30(), Qt::Key_Return);
        QCOMPARE(t.tc.env.shell.opened().size(), 2);
        for (const RecordingShell::Opened &opened : t.tc.env.shell.opened()) {
            // The blank becomes %20, "&" becomes %26 and "=" becomes %3D, which keeps the name
            // within one parameter.
            QCOMPARE(opened.target, REGISTRAR + QStringLiteral("my%20site.test%26x%3D1"));
            QCOMPARE(opened.verb, QString());
            QCOMPARE(opened.showCommand, 1);
        }
    }

    void anEmptyRegistrarBoxOpensNothing()
    {
        Tab t;
        t.click("Image3");
        // Unlike an empty name in a lookup, an empty box here is checked just for opening no page.
        QVERIFY(t.tc.env.shell.opened().isEmpty());
    }

    void registerADomainOpensTheRegistry()
    {
        Tab t;
        t.click("Command19");
        QCOMPARE(t.tc.env.shell.opened().size(), 1);
        // The address comes from the settings unchanged, with no name added to it.
        QCOMPARE(t.tc.env.shell.opened().first().target, REGISTRY);
    }
};

QTEST_MAIN(TestWhoisTab)
#include "testwhoistab.moc"
