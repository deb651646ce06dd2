#include "platform/qtdialogservice.h"
#include "tests/support/taskwait.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The box of the given kind that is showing, if one is.
template <typename Box>
Box *shownBox()
{
    // The list of top-level widgets includes hidden ones, so visibility is checked as well as
    // type.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<Box *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

class TestQtDialogService final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultSuffix_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        // The filters of the program's save dialogs.
        QTest::newRow("reports") << "HTML files (*.html, *.htm)|*.html;*.htm" << "html";
        // The first pattern is *.htm, yet html is expected: the suffix is not simply copied from
        // the filter.
        QTest::newRow("tool pages") << "HTML files (*.htm; *.html)|*.htm; *.html" << "html";
        QTest::newRow("in capitals") << "Web pages (*.HTM)|*.HTM" << "html";
        QTest::newRow("text") << "Text files (*.txt)|*.txt" << "";
        QTest::newRow("anything") << "All files (*.*)|*.*" << "";
    }
    void defaultSuffix()
    {
        QFETCH(QString, filter);
        QFETCH(QString, suffix);
        // The converted filter is a list joined by two semicolons, and the suffix is worked out
        // from one entry, so the first is cut out here.
        const QString first = QtDialogService::qtFilter(filter).section(QStringLiteral(";;"), 0, 0);
        QCOMPARE(QtDialogService::defaultSuffix(first), suffix);
    }

    void withSuffix_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension") << "/home/u/report" << "html" << "/home/u/report.html";
        QTest::newRow("a dot in the folder only") << "/home/u.v/report" << "html" << "/home/u.v/report.html";
        // The trailing dot counts as no extension and is not doubled: "report." gives
        // "report.html", not "report..html".
        QTest::newRow("a trailing dot") << "/home/u/report." << "html" << "/home/u/report.html";
        QTest::newRow("its own extension") << "/home/u/report.htm" << "html" << "/home/u/report.htm";
        QTest::newRow("another extension") << "/home/u/report.txt" << "html" << "/home/u/report.txt";
        QTest::newRow("no suffix to add") << "/home/u/notes" << "" << "/home/u/notes";
    }
    void withSuffix()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, suffix);
        QFETCH(QString, saved);
        QCOMPARE(QtDialogService::withSuffix(chosen, suffix), saved);
    }

    void saveDialogAddsHtmlToABareName()
    {
        QTemporaryDir dir;
        QtDialogService dialogs;
        CommonDialog dialog;
        dialog.filter = QStringLiteral("HTML files (*.html, *.htm)|*.html;*.htm");
        dialog.fileName = dir.filePath(QStringLiteral("x"));
        // Types a bare name into the dialog that is about to show and
        // accepts it.
        QTimer::singleShot(0, this, [] {
            // showSave() does not return while the dialog is open, so this has to be queued
            // beforehand and runs inside the dialog's own event loop.
            auto *box = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(box);
            // This is the object name inside Qt's own file dialog; a native platform dialog would
            // have no such child to find.
            auto *name = box->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(QStringLiteral("report"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        QVERIFY(dialogs.showSave(dialog));
        QCOMPARE(dialog.fileName, dir.filePath(QStringLiteral("report.html")));
    }

    // The input box a run asks with holds nothing: it is open while a
    // timer of another run ends, then takes the typed text.
    void askedInputHoldsNothing()
    {
        QtDialogService dialogs;
        // The outer optional tells whether the await has returned at all, the inner one is what
        // the box answered.
        std::optional<std::optional<QString>> answer;
        // The coroutine reaches its captures through this lambda object, so the lambda must
        // outlive each task made from it.
        auto asking = [&]() -> Task<> {
            DialogService &service = dialogs;
            answer = co_await service.askInput(QStringLiteral("Your name?"), QString(), QStringLiteral("x"));
        };
        Task<> question = asking();
        question.start();
        auto *box = shownBox<QInputDialog>();
        QVERIFY(box);
        // It blocks nothing: the window's close and other tabs go on.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(box->labelText(), QStringLiteral("Your name?"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Tarnwick"));
        bool slept = false;
        auto sleeper = [&]() -> Task<> {
            co_await sleepFor(50);
            slept = true;
        };
        Task<> other = sleeper();
        other.start();
        QVERIFY(waitUntil([&] { return slept; }, 5000));
        QVERIFY(!answer);
        box->setTextValue(QStringLiteral("Jo"));
        box->accept();
        QVERIFY(waitUntil([&] { return question.isDone(); }, 5000));
        QCOMPARE(*answer, std::optional<QString>(QStringLiteral("Jo")));

        // Ending the run that asked closes the box unanswered.
        answer.reset();
        question = asking();
        question.start();
        // QPointer turns null when the widget is destroyed. No event loop runs between the reset
        // and the check, so the box must go at once, not by a deferred delete.
        const QPointer<QWidget> open = shownBox<QInputDialog>();
        QVERIFY(open);
        question.reset();
        QVERIFY(!open);
        QVERIFY(!answer);
    }
};

QTEST_MAIN(TestQtDialogService)
#include "testqtdialogservice.moc"
