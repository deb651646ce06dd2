#include "ftp/ftpbatchwindow.h"

#include "tests/support/testtoolcontext.h"

#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

QString makeFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'x'));
    return path;
}

QStringList names(const FtpBatchWindow &window)
{
    QStringList out;
    for (const BatchRow &row : window.rows())
        out << row.name;
    return out;
}

QPushButton *button(const FtpBatchWindow &window, const char *name)
{
    return window.findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

class TestFtpBatchWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void openingListsTheQueue()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        queue.append(makeFile(dir, QStringLiteral("c.htm"), 1536));
        queue.append(makeFile(dir, QStringLiteral("a.htm"), 1024));
        queue.append(makeFile(dir, QStringLiteral("B.htm"), 1025));
        queue.append(dir.filePath(QStringLiteral("gone.htm")));
        FtpBatchWindow window(tc.context, queue);

        QCOMPARE(window.objectName(), QStringLiteral("FTPbatch"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Batch Upload"));
        QTreeWidget *list = window.list();
        QCOMPARE(list->objectName(), QStringLiteral("ListView1"));
        QCOMPARE(list->headerItem()->text(1), QStringLiteral("Size (Bytes)"));
        // Sorted by name, letter case aside; a missing file keeps its row.
        QCOMPARE(names(window), QStringList({"a.htm", "B.htm", "c.htm", "gone.htm"}));
        QStringList sizes;
        for (const BatchRow &row : window.rows())
            sizes << row.sizeText;
        QCOMPARE(sizes, QStringList({"1,024", "1,025", "1,536", ""}));
        QCOMPARE(window.rows().first().location, dir.path());
    }

    void anEmptyQueueOpensAnEmptyList()
    {
        TestToolContext tc;
        BatchFiles queue;
        FtpBatchWindow window(tc.context, queue);
        QCOMPARE(window.list()->topLevelItemCount(), 0);
    }

    void addFileAddsOnceWithItsSize()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        FtpBatchWindow window(tc.context, queue);
        const QString small = makeFile(dir, QStringLiteral("small.htm"), 1024);
        const QString big = makeFile(dir, QStringLiteral("big.htm"), 1536);
        tc.env.dialogs.answerOpen(small);
        tc.env.dialogs.answerOpen(big);
        tc.env.dialogs.answerOpen(small);
        tc.env.dialogs.answerOpen(std::nullopt);
        for (int i = 0; i < 4; ++i)
            button(window, "Command1")->click();

        const auto &dialog = tc.env.dialogs.shown().first();
        QCOMPARE(dialog.kind, ScriptedDialogs::Kind::Open);
        QCOMPARE(dialog.title, QStringLiteral("Choose a file to add to batch."));
        QCOMPARE(dialog.filter, QStringLiteral("All files (*.*;)|*.*"));
        QCOMPARE(tc.env.dialogs.messages(), QStringList{"This file is already in your list."});
        const QList<BatchRow> rows = window.rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].name, QStringLiteral("big.htm"));
        QCOMPARE(rows[0].sizeText, QStringLiteral("1 KB"));
        QCOMPARE(rows[1].sizeText, QStringLiteral("1024 Bytes"));
        QVERIFY(queue.paths().isEmpty()); // until Cancel
    }

    void removeAsksFirst()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        queue.append(makeFile(dir, QStringLiteral("a.htm"), 1));
        queue.append(makeFile(dir, QStringLiteral("b.htm"), 1));
        FtpBatchWindow window(tc.context, queue);

        button(window, "Command2")->click();
        QCOMPARE(tc.env.dialogs.lastMessage(), QStringLiteral("You must select a file before you can remove it."));

        window.list()->setCurrentItem(window.list()->topLevelItem(1));
        tc.env.dialogs.answerMessage(MsgAnswer::No);
        button(window, "Command2")->click();
        QCOMPARE(tc.env.dialogs.lastMessage(), QStringLiteral("Remove b.htm?"));
        QCOMPARE(tc.env.dialogs.shown().last().buttons, MsgButtons::YesNo);
        QCOMPARE(window.rows().size(), 2);
        tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        button(window, "Command2")->click();
        QCOMPARE(names(window), QStringList{"a.htm"});
        QCOMPARE(queue.count(), 2);
    }

    void cancelStoresTheListAndTheCloseBoxDropsIt()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        const QString a = makeFile(dir, QStringLiteral("a.htm"), 1);
        const QString b = makeFile(dir, QStringLiteral("b.htm"), 1);
        queue.setPaths({b, a});
        {
            FtpBatchWindow window(tc.context, queue);
            window.show();
            window.list()->setCurrentItem(window.list()->topLevelItem(0));
            tc.env.dialogs.answerMessage(MsgAnswer::Yes);
            button(window, "Command2")->click();
            window.close();
            QVERIFY(!window.isVisible());
        }
        QCOMPARE(queue.paths(), QStringList({b, a}));
        {
            FtpBatchWindow window(tc.context, queue);
            window.show();
            const QString c = makeFile(dir, QStringLiteral("c.htm"), 1);
            window.appendRow(BatchRow::forAddedFile(c));
            window.list()->setCurrentItem(window.list()->topLevelItem(0));
            tc.env.dialogs.answerMessage(MsgAnswer::Yes);
            button(window, "Command2")->click();
            button(window, "Command4")->click();
            QVERIFY(!window.isVisible());
            QCOMPARE(queue.paths(), QStringList({b, c}));
        }
    }

    void columnClicksSortByNameAndLocationOnly()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("z")));
        TestToolContext tc;
        BatchFiles queue;
        queue.append(makeFile(dir, QStringLiteral("z/a.htm"), 3000));
        queue.append(makeFile(dir, QStringLiteral("b.htm"), 10));
        FtpBatchWindow window(tc.context, queue);
        QHeaderView *header = window.list()->header();
        QCOMPARE(names(window), QStringList({"a.htm", "b.htm"}));
        Q_EMIT header->sectionClicked(0);
        QCOMPARE(window.sortOrder(), Qt::DescendingOrder);
        QCOMPARE(names(window), QStringList({"b.htm", "a.htm"}));
        Q_EMIT header->sectionClicked(1);
        QCOMPARE(window.sortColumn(), 0);
        QCOMPARE(names(window), QStringList({"b.htm", "a.htm"}));
        Q_EMIT header->sectionClicked(2);
        QCOMPARE(window.sortColumn(), 2);
        QCOMPARE(window.sortOrder(), Qt::AscendingOrder);
        QCOMPARE(names(window), QStringList({"b.htm", "a.htm"})); // a folder before its subfolder
        Q_EMIT header->sectionClicked(2);
        QCOMPARE(names(window), QStringList({"a.htm", "b.htm"}));
    }

    void uploadWithoutALoginKeepsTheQueue()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        queue.append(makeFile(dir, QStringLiteral("a.htm"), 1));
        FtpBatchWindow window(tc.context, queue);
        window.show();
        button(window, "Command3")->click();
        QCOMPARE(tc.env.dialogs.lastMessage(), QStringLiteral("You are not connected to a valid FTP server."));
        QCOMPARE(tc.env.dialogs.shown().last().icon, MsgIcon::Information);
        QVERIFY(!window.isVisible());
        QCOMPARE(queue.count(), 1);
    }

    void uploadStoresEveryRowAndEmptiesTheQueue()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        const QString a = makeFile(dir, QStringLiteral("a.htm"), 1);
        const QString b = makeFile(dir, QStringLiteral("b b.htm"), 1);
        queue.setPaths({b, a});
        FtpBatchWindow window(tc.context, queue);
        QStringList stored;
        int refreshed = 0;
        window.setUploader({[] { return true; },
                            [&stored](const QString &local, const QString &remote) { stored << local + u'>' + remote; },
                            [&refreshed] { ++refreshed; }});
        window.show();
        button(window, "Command3")->click();
        QCOMPARE(stored, QStringList({a + ">a.htm", b + ">b b.htm"}));
        QCOMPARE(refreshed, 1);
        QVERIFY(queue.paths().isEmpty());
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestFtpBatchWindow)
#include "testftpbatchwindow.moc"
