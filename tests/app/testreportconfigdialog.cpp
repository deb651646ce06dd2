/*
 * Opens the report configuration dialog on a TestEnvironment and checks how edits travel. A change
 * in a control goes into the copy that pending() returns; Command1 builds a sample page from that
 * copy, Command4 and Command5 write it to the registry, and Command6 drops it with a message. The
 * environment records messages, file and colour dialogs and opened pages, and an answer for such a
 * dialog has to be queued before the click that opens it. Values meant to be found at load must be
 * saved before the dialog is constructed.
 */
#include "app/reportconfigdialog.h"
#include "tests/support/testenvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

// Returns an empty array if the file cannot be opened, so a sample that was not written fails at
// the first contains() check. The file is read without text mode, so line ends stay as they are on
// disk.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Looks a control up by type and object name. Callers use the result without testing it, so the
// warning is what names the control when the lookup yields null.
template<typename T>
T *child(QWidget &parent, const char *name)
{
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qWarning("no control %s", name);
    return found;
}

// Searching for QAbstractButton lets one helper serve push buttons and check boxes; on a check box
// a click flips the tick.
void click(QWidget &dialog, const char *name)
{
    child<QAbstractButton>(dialog, name)->click();
}

// The arrow is searched for inside its own UpDown widget because the names "up" and "down" recur
// from one pair to the next; a search of the whole dialog could find the wrong pair.
void arrow(QWidget &dialog, const char *upDown, const char *which)
{
    child<QWidget>(dialog, upDown)->findChild<QToolButton *>(QString::fromLatin1(which))->click();
}

} // namespace

class TestReportConfigDialog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstUseShowsDefaultsAndOkWritesAll()
    {
        TestEnvironment env;
        CommonDialog common;
        ReportConfigDialog dialog(env.services, common);
        QCOMPARE(dialog.objectName(), QStringLiteral("Form4"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Report Configuration"));
        QCOMPARE(child<QLineEdit>(dialog, "Text1")->text(), QStringLiteral("1"));
        QCOMPARE(child<QLineEdit>(dialog, "Text4")->text(), QStringLiteral("2"));
        QCOMPARE(child<QLineEdit>(dialog, "Text7")->text(), QStringLiteral("2"));
        QCOMPARE(child<QLineEdit>(dialog, "Text3")->text(), QStringLiteral("3"));
        QCOMPARE(child<QLineEdit>(dialog, "Text2")->text(), QStringLiteral("4"));
        QCOMPARE(child<QLineEdit>(dialog, "Text6")->text(), QStringLiteral("3"));
        // This size cannot be typed; it moves through the arrows, as sizeArrowsStopAtOneAndSeven
        // shows.
        QVERIFY(child<QLineEdit>(dialog, "Text3")->isReadOnly());
        // An editable combo accepts a font name that is not in its list, which is how a later test
        // enters Courier.
        for (const char *combo : {"Combo1", "Combo2", "Combo3"}) {
            QVERIFY(child<QComboBox>(dialog, combo)->isEditable());
            QCOMPARE(child<QComboBox>(dialog, combo)->currentText(), QStringLiteral("Arial"));
        }
        for (const char *box : {"Check1", "Check2", "Check9", "Check10"})
            QVERIFY(child<QCheckBox>(dialog, box)->isChecked());
        QCOMPARE(child<QCheckBox>(dialog, "Check1")->text(), QStringLiteral("Show date on report?"));
        QCOMPARE(child<QCheckBox>(dialog, "Check2")->text(), QStringLiteral("Show time on report?"));
        QCOMPARE(child<QCheckBox>(dialog, "Check9")->text(), QStringLiteral("Use Large Image"));
        QCOMPARE(child<QCheckBox>(dialog, "Check10")->text(), QStringLiteral("Use Small Image"));
        QCOMPARE(child<QPushButton>(dialog, "selImgs")->text(), QStringLiteral("Select Large Image"));
        QCOMPARE(child<QPushButton>(dialog, "smallImgs")->text(), QStringLiteral("Select Small Image"));
        QCOMPARE(child<QPushButton>(dialog, "Command7")->text(), QStringLiteral("\u00A9"));
        QCOMPARE(child<QPushButton>(dialog, "Command7")->toolTip(), QStringLiteral("Insert Copyright (\u00A9) symbol"));
        QCOMPARE(child<QPushButton>(dialog, "Command1")->text(), QStringLiteral("Show Sample"));
        QCOMPARE(child<QPushButton>(dialog, "Command1")->toolTip(), QStringLiteral("Launch sample in browser window."));
        QCOMPARE(child<QPushButton>(dialog, "Command5")->text(), QStringLiteral("&OK"));
        QCOMPARE(child<QPushButton>(dialog, "Command4")->text(), QStringLiteral("&Apply"));
        QCOMPARE(child<QPushButton>(dialog, "Command6")->text(), QStringLiteral("&Cancel"));
        QStringList groups;
        for (const QGroupBox *g : dialog.findChildren<QGroupBox *>())
            groups << g->title();
        for (const char *caption : {"<BODY>", "<TABLE>", "Header Cells", "Standard Cells", "Other Settings"})
            QVERIFY2(groups.contains(QString::fromLatin1(caption)), caption);
        // A swatch carries its colour twice, as hex text in the tooltip and as a QColor in the
        // "colour" property. #FF8000 is red 255, green 128, blue 0.
        QCOMPARE(child<QPushButton>(dialog, "Picture10")->toolTip(), QStringLiteral("#FF8000"));
        QCOMPARE(child<QPushButton>(dialog, "Picture10")->property("colour").value<QColor>(), QColor(255, 128, 0));
        QCOMPARE(child<QPushButton>(dialog, "Picture4")->toolTip(), QStringLiteral("#800080"));
        // Nothing has been saved yet, so this read yields the defaults, which serve as the
        // yardstick for the rest of the test.
        const ReportStyle defaults = ReportStyle::read(env.services);
        // QPlainTextEdit hands its text back with plain line feeds while the style holds CR LF, so
        // the expected text is converted. The replacement is made on a copy, as replace() changes
        // the string in place.
        QCOMPARE(child<QPlainTextEdit>(dialog, "Text5")->toPlainText(),
                 QString(defaults.Copyright).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        // Loading the controls must not alter the pending copy. If the notice were read back from
        // the edit box unconverted, its CR LF pairs would be lost and this comparison would fail.
        QCOMPARE(dialog.pending(), defaults);

        // No control was touched, yet OK writes the values, so defaults become stored settings
        // after the first OK.
        click(dialog, "Command5");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(env.registry.setting(QStringLiteral("Copyright")), defaults.Copyright);
        QVERIFY(env.registry.setting(QStringLiteral("Copyright"))
                    .contains(QString::number(QDate::currentDate().year())));
        QCOMPARE(env.registry.setting(QStringLiteral("VLinkHEX")), QStringLiteral("#800080"));
        QCOMPARE(env.registry.setting(QStringLiteral("StandardFontSize")), QStringLiteral("3"));
        QCOMPARE(env.registry.setting(QStringLiteral("showTime")), QStringLiteral("1"));
        // Reading the style again proves the round trip: what OK wrote comes back equal to the
        // defaults.
        QCOMPARE(ReportStyle::read(env.services), defaults);
        QVERIFY(env.dialogs.shown().isEmpty());
    }

    // Changes one control of each kind, then follows the values first into the sample and then,
    // after Apply, into the registry.
    void pendingChangesReachTheSampleNotTheStore()
    {
        TestEnvironment env;
        CommonDialog common;
        ReportConfigDialog dialog(env.services, common);
        child<QLineEdit>(dialog, "Text1")->setText(QStringLiteral("5"));
        // Queued before the click, because the click opens the colour dialog and takes the answer
        // before it returns.
        env.dialogs.answerColor(QColor(0, 1, 0));
        click(dialog, "Picture1");
        click(dialog, "Check1");
        child<QComboBox>(dialog, "Combo2")->setEditText(QStringLiteral("Courier"));
        // Raises the standard cell size from its default 3 to 4, which the sample shows as
        // size='4'.
        arrow(dialog, "UpDown1", "up");

        click(dialog, "Command1");
        const QByteArray sample = readBytes(env.resource(QStringLiteral("test_report.html")));
        // Only the border was edited; the two 2s are the untouched defaults for padding and
        // spacing.
        QVERIFY(sample.contains("<table border='5' cellpadding='2' cellspacing='2'>"));
        QVERIFY(sample.contains("<body bgcolor='#000100'"));
        QVERIFY(sample.contains("face='Courier'>"));
        QVERIFY(sample.contains("size='4' face='Arial'>This is a standard cell"));
        // The date box is off in the pending copy: the time alone.
        QVERIFY(QRegularExpression(QStringLiteral("Report created \\d\\d:\\d\\d</b>"))
                    .match(QString::fromLatin1(sample))
                    .hasMatch());
        QCOMPARE(env.shell.opened().size(), 1);
        QCOMPARE(env.shell.opened().first().target, env.resource(QStringLiteral("test_report.html")));
        // The sample already shows the new values while the registry still has none, so Command1
        // works from the pending copy and does not save it.
        QVERIFY(env.registry.setting(QStringLiteral("BorderWidth")).isEmpty());
        QVERIFY(env.registry.setting(QStringLiteral("BodyBackgroundDEC")).isEmpty());

        click(dialog, "Command4");
        QCOMPARE(dialog.result(), 0); // still open
        QCOMPARE(env.registry.setting(QStringLiteral("BorderWidth")), QStringLiteral("5"));
        QCOMPARE(env.registry.setting(QStringLiteral("BodyBackgroundHEX")), QStringLiteral("#000100"));
        // The decimal form counts green in units of 256, so a green of 1 with no red or blue gives
        // 256.
        QCOMPARE(env.registry.setting(QStringLiteral("BodyBackgroundDEC")), QStringLiteral("256"));
        QCOMPARE(env.registry.setting(QStringLiteral("showDate")), QStringLiteral("0"));
        QCOMPARE(env.registry.setting(QStringLiteral("HeaderFontName")), QStringLiteral("Courier"));
        QCOMPARE(env.registry.setting(QStringLiteral("StandardFontSize")), QStringLiteral("4"));

        // Cancel after Apply: the same message, the applied values stay.
        child<QLineEdit>(dialog, "Text1")->setText(QStringLiteral("9"));
        // The 9 typed after Apply exists only in the pending copy. Cancel drops it and does not
        // roll the registry back past the last Apply, so 5 remains.
        click(dialog, "Command6");
        QCOMPARE(env.dialogs.lastMessage(), QStringLiteral("No changes have been made."));
        QCOMPARE(env.registry.setting(QStringLiteral("BorderWidth")), QStringLiteral("5"));
    }

    void cancelWritesNothing()
    {
        TestEnvironment env;
        CommonDialog common;
        ReportConfigDialog dialog(env.services, common);
        child<QLineEdit>(dialog, "Text4")->setText(QStringLiteral("7"));
        click(dialog, "Check2");
        click(dialog, "Command6");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(env.dialogs.shown().size(), 1);
        const ScriptedDialogs::Shown &shown = env.dialogs.shown().first();
        QCOMPARE(shown.text, QStringLiteral("No changes have been made."));
        QCOMPARE(shown.icon, MsgIcon::Information);
        QCOMPARE(shown.title, QStringLiteral("Tarnwick"));
        // Checking that the registry file does not exist covers every setting at once: neither the
        // edits nor any defaults were written.
        QVERIFY(!QFile::exists(env.paths.registryFile()));
    }

    // Closing the window drops the edits as Command6 does, but without the message. The dialog is
    // shown first so that close() acts on a visible window.
    void closeBoxWritesNothingAndSaysNothing()
    {
        TestEnvironment env;
        CommonDialog common;
        ReportConfigDialog dialog(env.services, common);
        dialog.show();
        child<QLineEdit>(dialog, "Text4")->setText(QStringLiteral("7"));
        dialog.close();
        QVERIFY(env.dialogs.shown().isEmpty());
        QVERIFY(!QFile::exists(env.paths.registryFile()));
    }

    // A refused entry is replaced by a fixed value for that box: "0" for the border, although its
    // default is 1, and "2" for padding and spacing. An accepted entry is kept as text, so "5.5"
    // is not rounded and "-1" stays negative.
    void numberBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("shown");
        QTest::newRow("border emptied") << "Text1" << "" << true << "0";
        QTest::newRow("padding emptied") << "Text4" << "" << true << "2";
        QTest::newRow("spacing letters") << "Text7" << "wide" << true << "2";
        QTest::newRow("border too big") << "Text1" << "40000" << true << "0";
        QTest::newRow("fraction kept as typed") << "Text1" << "5.5" << false << "5.5";
        QTest::newRow("negative") << "Text4" << "-1" << false << "-1";
    }
    void numberBoxes()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        QFETCH(QString, shown);
        TestEnvironment env;
        CommonDialog common;
        ReportConfigDialog dialog(env.services, common);
        auto *edit = child<QLineEdit>(dialog, box.toLatin1().constData());
        // setText() emits textChanged but not textEdited, so the check must hang on the former. It
        // has finished by the time setText() returns, which is why the replaced text can be read
        // at once.
        edit->setText(typed);
        QCOMPARE(edit->text(), shown);
        // Picks the pending field that belongs to the box; Text7, the spacing, is the last branch.
        // A new box in the data table needs its own branch here.
        const QString pending = box == QLatin1String("Text1")   ? dialog.pending().BorderWidth
                                : box == QLatin1String("Text4") ? dialog.pending().CellPadding
                                                                : dialog.pending().CellSpacing;
        QCOMPARE(pending, shown);
        if (refused) {
            // Exactly one message is expected. Putting the replacement value into the box changes
            // its text again, and that second change must not raise another.
            QCOMPARE(env.dialogs.messages(), QStringList{"You must enter a valid number in this field."});
            QCOMPARE(env.dialogs.shown().first().icon, MsgIcon::Critical);
            QCOMPARE(env.dialogs.shown().first().title, QStringLiteral("Tarnwick"));
            QCOMPARE(edit->selectionStart(), 0);
            // The replacement is one character long, so selecting from 0 over one character covers
            // it all, and the next key typed overwrites it.
            QCOMPARE(edit->selectedText(), shown.left(1));
        } else {
            QVERIFY(env.dialogs.shown().isEmpty());
        }
    }

    // A bad value from the registry meets the same check as a typed one. Loading happens in the
    // constructor, so the message is already recorded and the spacing is back at 2 before any
    // control is touched.
    void storedBadNumberIsReportedAndResetAtLoad()
    {
        TestEnvironment env;
        env.registry.saveSetting(QStringLiteral("CellSpacing"), QStringLiteral("lots"));
        CommonDialog common;
        ReportConfigDialog dialog(env.services, common);
        QCOMPARE(env.dialogs.messages(), QStringList{"You must enter a valid number in this field."});
        QCOMPARE(child<QLineEdit>(dialog, "Text7")->text(), QStringLiteral("2"));
        QCOMPARE(dialog.pending().CellSpacing, QStringLiteral("2"));
    }

    void colourChoice()
    {
        TestEnvironment env;
        CommonDialog common;
        // The CommonDialog is shared with the caller, so its title is set here to prove at the end
        // that choosing colours leaves it alone.
        common.dialogTitle = QStringLiteral("Save report as....");
        ReportConfigDialog dialog(env.services, common);
        // One answer is queued for two clicks: the first swatch gets blue, and the second finds no
        // answer, which counts as Cancel.
        env.dialogs.answerColor(QColor(0, 0, 255));
        click(dialog, "Picture12");
        QCOMPARE(dialog.pending().ScellTextHEX, QStringLiteral("#0000FF"));
        // Blue is the highest byte in the decimal form, the reverse of the hex text: 255 * 65536 =
        // 16711680, while #0000FF read as a plain number would be 255.
        QCOMPARE(dialog.pending().ScellTextDEC, QStringLiteral("16711680"));
        QCOMPARE(child<QPushButton>(dialog, "Picture12")->toolTip(), QStringLiteral("#0000FF"));
        QCOMPARE(child<QPushButton>(dialog, "Picture12")->property("colour").value<QColor>(), QColor(0, 0, 255));

        // The next swatch's dialog opens on that colour; Cancel takes it.
        click(dialog, "Picture9");
        QCOMPARE(env.dialogs.shown().last().kind, ScriptedDialogs::Kind::Color);
        // The recorded start colour is in lower case, unlike the stored hex text, so the two
        // cannot be compared without regard to case.
        QCOMPARE(env.dialogs.shown().last().text, QStringLiteral("#0000ff"));
        // The title left in the shared CommonDialog does not leak into the colour dialog.
        QCOMPARE(env.dialogs.shown().last().title, QString());
        QCOMPARE(dialog.pending().HcellTextHEX, QStringLiteral("#0000FF"));
        QCOMPARE(dialog.pending().HcellTextDEC, QStringLiteral("16711680"));
        QCOMPARE(common.dialogTitle, QStringLiteral("Save report as...."));
    }

    // A colour is stored as a HEX and DEC pair. With only the HEX half saved the swatch ignores it
    // and shows the default #FF8000.
    void swatchOfPairWithoutDecShowsTheDefault()
    {
        TestEnvironment env;
        env.registry.saveSetting(QStringLiteral("HcellBackgroundHEX"), QStringLiteral("#123456"));
        CommonDialog common;
        ReportConfigDialog dialog(env.services, common);
        QCOMPARE(child<QPushButton>(dialog, "Picture10")->toolTip(), QStringLiteral("#FF8000"));
    }

    void sizeArrowsStopAtOneAndSeven()
    {
        TestEnvironment env;
        CommonDialog common;
        ReportConfigDialog dialog(env.services, common);
        // Ten clicks are more than the range holds: from 3 two steps down reach 1 and the other
        // eight change nothing. Going up, four steps from 3 reach 7.
        for (int i = 0; i < 10; ++i)
            arrow(dialog, "UpDown3", "down");
        QCOMPARE(child<QLineEdit>(dialog, "Text3")->text(), QStringLiteral("1"));
        QCOMPARE(dialog.pending().bodyFontSize, QStringLiteral("1"));
        for (int i = 0; i < 10; ++i)
            arrow(dialog, "UpDown1", "up");
        QCOMPARE(child<QLineEdit>(dialog, "Text6")->text(), QStringLiteral("7"));
        // This size is held as an int, while the body and header sizes are strings, hence the
        // different comparisons.
        QCOMPARE(dialog.pending().StandardFontSize, 7);
        // The header size starts at 4, so one step down gives 3; this ties UpDown2 to the header
        // and not to the other two sizes.
        arrow(dialog, "UpDown2", "down");
        QCOMPARE(dialog.pending().HeaderFontSize, QStringLiteral("3"));
    }

    void copyrightSymbolGoesAtTheEnd()
    {
        TestEnvironment env;
        env.registry.saveSetting(QStringLiteral("Copyright"), QStringLiteral("Mine\r\nline two"));
        CommonDialog common;
        ReportConfigDialog dialog(env.services, common);
        auto *notice = child<QPlainTextEdit>(dialog, "Text5");
        QTextCursor cursor = notice->textCursor();
        // Puts the cursor inside "Mine", so that a symbol inserted at the cursor would show up as
        // a failure.
        cursor.setPosition(2);
        notice->setTextCursor(cursor);
        click(dialog, "Command7");
        // The pending text keeps CR LF although the edit box works with single line feeds, so the
        // conversion back is covered as well.
        QCOMPARE(dialog.pending().Copyright, QStringLiteral("Mine\r\nline two\u00A9"));
        // The cursor ends up behind the new symbol. In the edit box the line break is one
        // character, so that is position 4 + 1 + 8 + 1 = 14.
        QCOMPARE(notice->textCursor().position(), notice->toPlainText().size());
    }

    void pictureChoice_data()
    {
        QTest::addColumn<bool>("large");
        QTest::addColumn<QString>("answer"); // empty = cancelled
        QTest::newRow("large chosen") << true << "/pics/top.png";
        QTest::newRow("large cancelled") << true << "";
        QTest::newRow("small chosen") << false << "/pics/foot.gif";
        QTest::newRow("small cancelled") << false << "";
    }
    void pictureChoice()
    {
        QFETCH(bool, large);
        QFETCH(QString, answer);
        TestEnvironment env;
        CommonDialog common;
        ReportConfigDialog dialog(env.services, common);
        // Read before the click, since it is both the path the file dialog should open on and the
        // value that Cancel must keep.
        const QString before = large ? dialog.pending().LargePicture : dialog.pending().SmallPicture;
        // nullopt makes the scripted file dialog behave as cancelled; an empty row in the table is
        // turned into that.
        env.dialogs.answerOpen(answer.isEmpty() ? std::nullopt : std::optional<QString>(answer));
        click(dialog, large ? "selImgs" : "smallImgs");
        const ScriptedDialogs::Shown &shown = env.dialogs.shown().last();
        QCOMPARE(shown.kind, ScriptedDialogs::Kind::Open);
        QCOMPARE(shown.text, before);
        QCOMPARE(shown.title, large ? QStringLiteral("Choose a large image for your reports")
                                    : QStringLiteral("Choose a small image for your reports"));
        // The filter is a list of label and pattern pairs separated by bars, with the patterns
        // inside a pair separated by semicolons.
        QCOMPARE(shown.filter,
                 QStringLiteral("Image files (*.gif; *.jpg; *.png)|*.gif; *.jpg; *.png|All files (*.*)|*.*"));
        const QString after = large ? dialog.pending().LargePicture : dialog.pending().SmallPicture;
        // Cancel keeps the earlier picture, unlike the colour dialog, where Cancel takes the
        // colour it opened on.
        QCOMPARE(after, answer.isEmpty() ? before : answer);
    }

    void sampleFailureIsReported()
    {
        TestEnvironment env;
        CommonDialog common;
        ReportConfigDialog dialog(env.services, common);
        // The sample is written into the resource folder, so removing that folder makes the write
        // fail. This comes after the dialog is built, so construction still sees a complete
        // environment.
        QVERIFY(QDir(env.resource(QString())).removeRecursively());
        click(dialog, "Command1");
        QCOMPARE(env.dialogs.messages().size(), 1);
        QVERIFY(env.dialogs.lastMessage().contains(QStringLiteral("Path not found")));
        // After a failed write no page may be opened, or the user would get the message and a
        // broken page as well.
        QVERIFY(env.shell.opened().isEmpty());
    }
};

QTEST_MAIN(TestReportConfigDialog)
#include "testreportconfigdialog.moc"
