/*
 * Drives the proxy dialog through its named child widgets, checks the strings that reach the
 * settings store, then checks that HTTP requests follow them. init() gives each test its own ini
 * file, so a test that needs earlier values writes them with ProxySettings::write first. The
 * dialog tests open on the store, edit the fields, click Command1 to store or Command2 to cancel,
 * and read the result back with stored(). The last test leaves the dialog out and applies the
 * store to an HttpControl that talks to a local server.
 */
#include "app/proxydialog.h"
#include "frame/proxysettings.h"
#include "platform/appsettings.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads the raw string, so the checks see the stored text itself and not a value that has passed
// through ProxySettings.
QString stored(const AppSettings &store, const char *name)
{
    return store.GetSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QString::fromLatin1(name));
}

} // namespace

class TestProxySettings final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // what an earlier one stored.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<AppSettings>(m_dir->filePath(QStringLiteral("appsettings.ini")));
    }

    void firstOpeningStoresOff()
    {
        ProxyDialog dialog(*m_store);
        auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("Check1"));
        auto *server = dialog.findChild<QLineEdit *>(QStringLiteral("Text1"));
        auto *port = dialog.findChild<QLineEdit *>(QStringLiteral("Text2"));
        QVERIFY(box && server && port);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Proxy Settings"));
        QCOMPARE(box->text(), QStringLiteral("Use Proxy settings for all HTTP connections?"));
        QVERIFY(!box->isChecked());
        // Opening with a clear box leaves both fields enabled. Clearing a ticked box by hand does
        // disable the server field, as cancelStoresNothing checks.
        QVERIFY(server->isEnabled() && port->isEnabled());
        QVERIFY(server->text().isEmpty() && port->text().isEmpty());
        // click() runs the connected slot before it returns, so the store can be read on the next
        // line without an event loop.
        dialog.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        QCOMPARE(stored(*m_store, "UseProxy"), QStringLiteral("0"));
        QCOMPARE(stored(*m_store, "ProxyServer"), QString());
        QCOMPARE(stored(*m_store, "ProxyPort"), QString());
    }

    // The flag is stored as "1" only when the box is ticked and both fields are filled. With
    // "proxy.local" and no port it becomes "0", yet the server name is still stored as typed.
    void okStoresWhatWasTyped_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("useProxy");

        QTest::newRow("ticked, both filled") << true << "proxy.local" << "3128" << "1";
        QTest::newRow("ticked, no port") << true << "proxy.local" << "" << "0";
        QTest::newRow("ticked, no server") << true << "" << "3128" << "0";
        QTest::newRow("unticked") << false << "proxy.local" << "3128" << "0";
    }

    void okStoresWhatWasTyped()
    {
        QFETCH(bool, ticked);
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(QString, useProxy);
        {
            // The inner scope destroys this dialog before the second one opens, so the store is
            // what carries the values across.
            ProxyDialog dialog(*m_store);
            dialog.findChild<QCheckBox *>(QStringLiteral("Check1"))->setChecked(ticked);
            dialog.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(server);
            dialog.findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(port);
            dialog.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        }
        QCOMPARE(stored(*m_store, "UseProxy"), useProxy);
        QCOMPARE(stored(*m_store, "ProxyServer"), server);
        QCOMPARE(stored(*m_store, "ProxyPort"), port);

        // The next opening shows what was stored.
        ProxyDialog again(*m_store);
        // Compared with useProxy and not with ticked: the row "ticked, no port" goes in ticked and
        // comes back clear.
        QCOMPARE(again.findChild<QCheckBox *>(QStringLiteral("Check1"))->isChecked(), useProxy == QLatin1String("1"));
        QCOMPARE(again.findChild<QLineEdit *>(QStringLiteral("Text1"))->text(), server);
        QCOMPARE(again.findChild<QLineEdit *>(QStringLiteral("Text1"))->isEnabled(), true);
    }

    // Covers text that is no number as well as numbers outside 1 to 65535: 0 and -1 lie below that
    // range, 70000 above it.
    void aPortThatIsNoNumberIsRefusedAtEntry_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("too large") << QStringLiteral("70000");
        QTest::newRow("negative") << QStringLiteral("-1");
    }

    void aPortThatIsNoNumberIsRefusedAtEntry()
    {
        QFETCH(QString, port);
        // A valid port is stored first, so the refused click has an old value that must survive.
        ProxySettings{QStringLiteral("1"), QStringLiteral("p"), QStringLiteral("80")}.write(*m_store);
        ProxyDialog dialog(*m_store);
        // A child widget counts as visible only while its window is, so the isVisible() checks
        // need the dialog shown.
        dialog.show();
        dialog.findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(port);
        dialog.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        auto *problem = dialog.findChild<QLabel *>(QStringLiteral("portProblem"));
        QVERIFY(problem->isVisible());
        QVERIFY(problem->text().contains(QLatin1String("port")));
        QVERIFY(dialog.isVisible());
        QCOMPARE(stored(*m_store, "ProxyPort"), QStringLiteral("80"));

        // Mended, it is stored.
        dialog.findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(QStringLiteral("3128"));
        dialog.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        QVERIFY(!problem->isVisible());
        QCOMPARE(stored(*m_store, "ProxyPort"), QStringLiteral("3128"));
    }

    void cancelStoresNothing()
    {
        ProxySettings{QStringLiteral("1"), QStringLiteral("p"), QStringLiteral("80")}.write(*m_store);
        ProxyDialog dialog(*m_store);
        auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("Check1"));
        QVERIFY(box->isChecked());
        box->setChecked(false);
        QVERIFY(!dialog.findChild<QLineEdit *>(QStringLiteral("Text1"))->isEnabled());
        QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("Label2"))->isEnabled());
        // setText() also works on a disabled field, so Cancel has both a changed tick and a
        // changed server name to drop.
        dialog.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QStringLiteral("other"));
        dialog.findChild<QPushButton *>(QStringLiteral("Command2"))->click();
        QCOMPARE(stored(*m_store, "UseProxy"), QStringLiteral("1"));
        QCOMPARE(stored(*m_store, "ProxyServer"), QStringLiteral("p"));
    }

    void requestsFollowTheStoredSettings()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.serve(QStringLiteral("/page"), "page");
        HttpControl http;
        // The one local server plays the proxy in the first half and the target in the second, so
        // both use this port.
        const QString port = QString::number(server.port());

        ProxySettings{QStringLiteral("1"), QStringLiteral("127.0.0.1"), port}.write(*m_store);
        QVERIFY(!ProxySettings::apply(http, *m_store));
        // Names under .invalid never resolve, so this request can succeed only if the proxy takes
        // it.
        http.setURL(QStringLiteral("http://tarnwick-test.invalid/page"));
        // A wait that yields no value is replaced by an error with number -1, so it cannot pass
        // for success.
        QVERIFY(!awaitTask(http.perform(HttpControl::ActionGet)).value_or(HttpError{-1, QString()}));
        QVERIFY(server.lastRequest().viaProxy());

        // Off: the same control now goes straight to the server.
        ProxySettings{QStringLiteral("0"), QStringLiteral("127.0.0.1"), port}.write(*m_store);
        // The control was set up from the earlier values, so apply() has to run again after the
        // store changes.
        QVERIFY(!ProxySettings::apply(http, *m_store));
        // The address is still in the store; with the flag at "0" apply() leaves the control
        // without a proxy.
        QCOMPARE(http.ProxyServer(), QString());
        http.setURL(server.url(QStringLiteral("/page")));
        QVERIFY(!awaitTask(http.perform(HttpControl::ActionGet)).value_or(HttpError{-1, QString()}));
        QVERIFY(!server.lastRequest().viaProxy());

        // write() takes the port as given, so text that the dialog would refuse reaches apply(),
        // which reports it as an error.
        ProxySettings{QStringLiteral("1"), QStringLiteral("127.0.0.1"), QStringLiteral("eighty")}.write(*m_store);
        const HttpError error = ProxySettings::apply(http, *m_store);
        QCOMPARE(error.number, 13);
        // The message names the setting, so the user knows where to mend it.
        QVERIFY2(error.description.contains(QLatin1String("proxy port \"eighty\"")), qPrintable(error.description));
    }

private:
    // Declared before m_store because the ini file lies in this directory: members are destroyed
    // in reverse order, so the store goes first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppSettings> m_store;
};

QTEST_MAIN(TestProxySettings)
#include "testproxysettings.moc"
