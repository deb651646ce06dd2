// The Link Check report against a golden file: missing links with their
// page and reason, missing titles, outside text escaped.

#include "linkcheck/linkreport.h"
#include "linkcheck/linktree.h"
#include "tests/support/testenvironment.h"

#include <QFile>
#include <QTest>

// Both slots go through writeReport() and compare bytes, so a change in spacing, line ends or
// escaping fails here even if a browser would show the same page.
class TestLinkReport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void golden();
    void emptyTables();
};

namespace {

// Returns the report's bytes, or an empty array when a step fails. begin() and finish() return
// true on failure, and the || means finish() runs only after begin() has succeeded.
QByteArray writeReport(TestEnvironment &env, const LinkTree &tree, const QStringList &missingTitles)
{
    env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
    env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
    // The time alone: the date's form is the system's.
    env.registry.saveSetting(QStringLiteral("showDate"), QStringLiteral("0"));
    env.registry.saveSetting(QStringLiteral("showTime"), QStringLiteral("1"));
    const QString path = env.folder() + QStringLiteral("/LinkCheck_report");
    LinkReport report(env.services);
    // With a fixed clock and the date switched off, the time 9:05 in the report is the same on
    // each run, as a byte comparison needs.
    report.setClock([] { return QDateTime(QDate(2026, 12, 26), QTime(9, 5)); });
    if (report.begin(path, QStringLiteral("http://s.test/?a=1&b=<2>")) || report.finish(tree, missingTitles))
        return {};
    // Opened without QIODevice::Text, so the \r\n pairs reach the comparisons unchanged.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestLinkReport::golden()
{
    TestEnvironment env;
    LinkTree tree;
    const QString start = QStringLiteral("http://s.test/?a=1&b=<2>");
    // The first argument is the number of the parent entry, 0 for the start page, and entries
    // count from 1 in the order they are added. Here the start page is 1, gone.png 2, p.html 3,
    // x<y>.html 4 and w.html 5, so setReason(2) and setReason(4) belong to the two errors.
    // Inserting an entry shifts the numbers after it.
    tree.add(0, start, start, QStringLiteral("htmlfile"));
    tree.add(1, QStringLiteral("http://s.test/gone.png"), QStringLiteral("gone.png"), QStringLiteral("error"));
    tree.setReason(2, QStringLiteral("404 Not Found"));
    tree.add(1, QStringLiteral("FILE:http://s.test/p.html"), QStringLiteral("p.html"), QStringLiteral("ok"));
    tree.add(3, QStringLiteral("FILE:http://s.test/x<y>.html"), QStringLiteral("x<y>.html   (Multiple Instances)"),
             QStringLiteral("error"));
    tree.setReason(4, QStringLiteral("The connection was refused by s.test port 80."));
    tree.add(3, QStringLiteral("FILE:http://s.test/w.html"), QStringLiteral("w.html"), QStringLiteral("warning"));

    const QByteArray written =
        writeReport(env, tree, {QString(), QStringLiteral("http://s.test/p.html"), QStringLiteral("http://s.test/&.html")});
    QFile golden(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/linkcheck/fixtures/linkreport.html"));
    // After a deliberate change of the report: LINKREPORT_GOLDEN=write,
    // then read the new file before committing it.
    if (qgetenv("LINKREPORT_GOLDEN") == "write" && golden.open(QIODevice::WriteOnly))
        golden.write(written), golden.close();
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(written, golden.readAll());
}

void TestLinkReport::emptyTables()
{
    TestEnvironment env;
    LinkTree tree;
    tree.add(0, QStringLiteral("http://s.test/"), QStringLiteral("http://s.test/"), QStringLiteral("htmlfile"));
    const QByteArray written = writeReport(env, tree, {QString()});
    // The header row is followed at once by the end of the table, so neither the lone good page
    // nor the empty title entry may produce a row.
    QVERIFY(written.contains("<b>Missing Link</b></font></p></td>\r\n</tr>\r\n</table>"));
    QVERIFY(written.contains("<b>Missing Titles</b></font></p></td>\r\n</tr>\r\n</table>"));
}

QTEST_GUILESS_MAIN(TestLinkReport)
#include "testlinkreport.moc"
