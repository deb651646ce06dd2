/*
 * Checks the shipped help pages in the source tree against the ids that the main window gives its
 * tabs, and the help index against the README. The ids come from static functions, so no window is
 * built and the program runs without a GUI. Each id becomes a data row, and the test body loads
 * the HTML file named after it.
 */
#include "app/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QString shippedHelp(const QString &name)
{
    QFile file(QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/help/") + name);
    // A missing file and an empty one both come back as an empty string, so one isEmpty check
    // catches either.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The shipped help as a newcomer reads it: a page for every tab, each
// describing its tool as built, and the folders as the README gives them.
class TestHelpPages final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyTabHasAPageOfItsTool_data()
    {
        QTest::addColumn<int>("id");
        for (int tab = 0; tab < 10; ++tab) {
            // An id of 0 adds no row. The maintenance ids below are taken unfiltered, so a 0 there
            // would ask for 0.html.
            if (const int id = MainWindow::tabHelpId(tab))
                QTest::addRow("tab %d", tab) << id;
        }
        for (int tab = 0; tab < 4; ++tab)
            QTest::addRow("maintenance tab %d", tab) << MainWindow::maintenanceHelpId(tab);
    }
    void everyTabHasAPageOfItsTool()
    {
        QFETCH(int, id);
        const QString page = shippedHelp(QString::number(id) + QStringLiteral(".html"));
        QVERIFY2(!page.isEmpty(), "no page");
        QVERIFY2(!page.contains(QStringLiteral("not yet available")), "the page says its tool is missing");
        QVERIFY(page.contains(QStringLiteral("href=\"index.html\"")));
    }

    void theIndexGivesTheFoldersAsTheReadmeDoes()
    {
        const QString index = shippedHelp(QStringLiteral("index.html"));
        QFile readme(QStringLiteral(TARNWICK_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        for (const QString &folder : {QStringLiteral("~/.config/TRK/"), QStringLiteral("~/.local/share/Tarnwick/"),
                                      QStringLiteral("TARNWICK_HOME")}) {
            // The README is checked first: a folder renamed there fails here even while the index
            // still has the old name.
            QVERIFY2(text.contains(folder), qPrintable(folder));
            QVERIFY2(index.contains(folder), qPrintable(folder));
        }
        QVERIFY(!index.contains(QStringLiteral("in its program folder")));
    }
};

QTEST_GUILESS_MAIN(TestHelpPages)
#include "testhelppages.moc"
