/*
 * Runs a TCP port object against a small local server and checks the signals it raises. Connecting
 * is asynchronous: a test calls setConnected(true), and the event loop then brings the Connection
 * status, a DataIn for each line, and Error or Disconnected at the end. The tests cover line
 * splitting and decoding, refusal, the stall and byte limits, and closing by the caller.
 */
#include "platform/tcpport.h"
#include "tests/support/testwhoisserver.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A port with a spy on each signal under test. The port is declared first, since the spies attach
// to it as they are built.
struct Port
{
    TcpPort port;
    QSignalSpy connection{&port, &TcpPort::Connection};
    QSignalSpy data{&port, &TcpPort::DataIn};
    QSignalSpy errors{&port, &TcpPort::Error};
    QSignalSpy disconnected{&port, &TcpPort::Disconnected};

    explicit Port(quint16 remotePort, int connectMs = 5000, int stallMs = 5000)
    {
        port.setRemoteHost(QStringLiteral("127.0.0.1"));
        port.setRemotePort(remotePort);
        port.setTimeouts(connectMs, stallMs);
        // The query goes out from the Connection handler, because the socket is not open before
        // status 0 arrives.
        QObject::connect(&port, &TcpPort::Connection, &port, [this](int status) {
            if (status == 0)
                port.setDataToSend("query\r\n");
        });
    }

    QStringList lines() const
    {
        QStringList out;
        for (const QList<QVariant> &args : data)
            out << args.at(0).toString();
        return out;
    }
};

} // namespace

class TestTcpPort final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesArriveOneByOne()
    {
        // Mixes both line ends, an empty line and a last line without an end; that last one must
        // come out when the server closes.
        TestWhoisServer server("first\r\nsecond\n\r\nlast without end");
        Port p(server.port());
        p.port.setConnected(true);
        QVERIFY(!p.port.Connected());
        QTRY_COMPARE(p.disconnected.size(), 1);
        QCOMPARE(p.connection.size(), 1);
        QCOMPARE(p.connection.first().at(0).toInt(), 0);
        QCOMPARE(p.lines(), (QStringList{"first", "second", "", "last without end"}));
        QCOMPARE(server.queries(), QList<QByteArray>{"query\r\n"});
        QVERIFY(p.errors.isEmpty());
        QVERIFY(!p.port.Connected());
    }

    void aFloodOfLineEndsIsOneEventALine()
    {
        // Half a million line ends in a few reads: each line leaves the
        // buffer without copying the rest, so this takes milliseconds.
        TestWhoisServer server(QByteArray(500000, '\n') + "end");
        Port p(server.port());
        p.port.setConnected(true);
        QTRY_COMPARE_WITH_TIMEOUT(p.disconnected.size(), 1, 20000);
        // 500000 empty lines, plus the "end" that no line end follows.
        QCOMPARE(p.data.size(), 500001);
        QCOMPARE(p.data.last().at(0).toString(), QStringLiteral("end"));
    }

    void linesThatAreNotUtf8AreReadAsWindows1252()
    {
        // The first line is not valid UTF-8 and the second is, so the choice has to be made line
        // by line and not once for the connection.
        TestWhoisServer server("caf\xe9\r\n\xc3\xa9t\xc3\xa9\r\n");
        Port p(server.port());
        p.port.setConnected(true);
        QTRY_COMPARE(p.disconnected.size(), 1);
        QCOMPARE(p.lines(), (QStringList{QStringLiteral("caf\u00e9"), QStringLiteral("\u00e9t\u00e9")}));
    }

    void aRefusedConnectionIsItsStatus()
    {
        Port p(TestWhoisServer::closedPort());
        p.port.setConnected(true);
        QTRY_COMPARE(p.connection.size(), 1);
        QCOMPARE(p.connection.first().at(0).toInt(), TcpPort::Refused);
        QVERIFY(!p.connection.first().at(1).toString().isEmpty());
        QVERIFY(!p.port.Connected());
        // Gives a late Disconnected time to show up, as a connection that never opened must not
        // report its end.
        QTest::qWait(50);
        QVERIFY(p.disconnected.isEmpty());
    }

    void aSilentServerEndsAtTheStallLimit()
    {
        TestWhoisServer server({}, TestWhoisServer::Mode::Silent);
        // Only the stall limit is short, so an end within 3 seconds cannot come from the connect
        // limit of 5000 ms.
        Port p(server.port(), 5000, 200);
        p.port.setConnected(true);
        QTRY_COMPARE_WITH_TIMEOUT(p.disconnected.size(), 1, 3000);
        QCOMPARE(p.errors.size(), 1);
        QCOMPARE(p.errors.first().at(0).toInt(), TcpPort::TimedOut);
        QVERIFY(!p.port.Connected());
    }

    void aFloodIsCutAtTheByteLimit()
    {
        TestWhoisServer server({}, TestWhoisServer::Mode::Flood);
        Port p(server.port());
        p.port.setMaxBytes(64 * 1024);
        p.port.setConnected(true);
        QTRY_COMPARE_WITH_TIMEOUT(p.disconnected.size(), 1, 10000);
        QCOMPARE(p.errors.size(), 1);
        QCOMPARE(p.errors.first().at(0).toInt(), TcpPort::TooLong);
        // Counts each line with one character for its end. The total may not pass 65536, yet must
        // exceed 61440, so cutting far too early fails as well.
        qint64 bytes = 0;
        for (const QString &line : p.lines())
            bytes += line.size() + 1;
        QVERIFY(bytes <= 64 * 1024);
        QVERIFY(bytes > 60 * 1024);
    }

    void closingByTheCallerRaisesNothing()
    {
        TestWhoisServer server({}, TestWhoisServer::Mode::Silent);
        Port p(server.port());
        p.port.setConnected(true);
        QTRY_VERIFY(p.port.Connected());
        p.port.setConnected(false);
        QVERIFY(!p.port.Connected());
        // Lets queued signals run before checking that none came.
        QTest::qWait(50);
        QVERIFY(p.disconnected.isEmpty());
        QVERIFY(p.errors.isEmpty());
        // Sending on a closed port is turned down by the return value.
        QVERIFY(!p.port.setDataToSend("late\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestTcpPort)
#include "testtcpport.moc"
