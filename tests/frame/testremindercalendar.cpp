/*
 * Drives the reminder window through its own widgets, found by object name, and checks what
 * reaches the settings and which dialogs were recorded. A test builds a window on a fresh
 * environment, sets a day and a text, clicks a button and then reads both back. Today comes from a
 * callable handed to the window, so no result depends on the clock. Windows built on the same
 * environment share its settings and dialogs, which is how one reminder meets another for the same
 * day.
 */
#include "frame/remindercalendar.h"
#include "tests/support/testenvironment.h"

#include <QCalendarWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString TEXT_MESSAGE = QStringLiteral("You must enter some text for this reminder.");
const QString DATE_MESSAGE = QStringLiteral("You must enter a date sometime in the future.");
const QString REPLACE_QUESTION =
    QStringLiteral("There is already a reminder for this date. Do you wish to replace it?");

// The name is a day key as valueName() makes it, such as 05,01,2004. The application and section
// match those the tests pass to valueNames(), so both look at the same place.
QString reminder(const TestEnvironment &env, const QString &name)
{
    return env.appSettings.GetSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), name);
}

// A calendar whose today is fixed, shown, with its controls at hand.
struct Calendar
{
    // Has to stay above window: members are built in declaration order and destroyed in reverse,
    // so the settings and dialogs exist before the window takes them and outlive it.
    TestEnvironment env;
    ReminderCalendar window;
    QCalendarWidget *dates;
    QPlainTextEdit *text;

    // The two lookups work only because dates and text are declared after window. The widgets
    // found belong to the window, so nothing here deletes them.
    explicit Calendar(QDate today = QDate(2004, 1, 5))
        : window(env.appSettings, env.dialogs, nullptr, [today] { return today; })
        , dates(window.findChild<QCalendarWidget *>(QStringLiteral("Calendar1")))
        , text(window.findChild<QPlainTextEdit *>(QStringLiteral("Text1")))
    {
        window.show();
    }
    void ok() { window.findChild<QPushButton *>(QStringLiteral("Command1"))->click(); }
};

} // namespace

class TestReminderCalendar final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnTodayWithAnEmptyText()
    {
        Calendar c(QDate(2010, 6, 15));
        QCOMPARE(c.window.objectName(), QStringLiteral("cal"));
        QCOMPARE(c.window.windowTitle(), QStringLiteral("Schedule"));
        QCOMPARE(c.dates->selectedDate(), QDate(2010, 6, 15));
        QVERIFY(c.text->toPlainText().isEmpty());
        QCOMPARE(c.window.findChild<QPushButton *>(QStringLiteral("Command2"))->text(), QStringLiteral("Cancel"));
    }

    void valueName()
    {
        // Day and month differ, so swapping them would show: the day comes first, padded to two
        // digits, then the month, then the four-digit year.
        QCOMPARE(ReminderCalendar::valueName(QDate(2004, 1, 5)), QStringLiteral("05,01,2004"));
        QCOMPARE(ReminderCalendar::valueName(QDate(2031, 12, 31)), QStringLiteral("31,12,2031"));
    }

    void ok_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("chosen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: stored and closed

        QTest::newRow("today") << QDate(2004, 1, 5) << QDate(2004, 1, 5) << "Submit again" << "";
        QTest::newRow("a later day") << QDate(2004, 1, 5) << QDate(2004, 3, 1) << "Submit again" << "";
        QTest::newRow("line breaks kept") << QDate(2004, 1, 5) << QDate(2004, 1, 6) << "one\ntwo" << "";
        QTest::newRow("yesterday") << QDate(2004, 1, 5) << QDate(2004, 1, 4) << "Too late" << DATE_MESSAGE;
        // The chosen day number, 29, is higher than today's 1, so comparing days alone would let
        // this past date through. The next row does the same with the month, 12 against 1, leaving
        // just the year to decide.
        QTest::newRow("last day of the previous month") << QDate(2004, 3, 1) << QDate(2004, 2, 29) << "Too late"
                                                        << DATE_MESSAGE;
        QTest::newRow("last day of the previous year") << QDate(2005, 1, 1) << QDate(2004, 12, 31) << "Too late"
                                                       << DATE_MESSAGE;
        // Both the text and the date are unacceptable here, yet one message is expected, so the
        // text check must come first and end the attempt.
        QTest::newRow("empty text, the date not looked at") << QDate(2004, 1, 5) << QDate(2003, 1, 1) << ""
                                                            << TEXT_MESSAGE;
    }

    void ok()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, chosen);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Calendar c(today);
        c.dates->setSelectedDate(chosen);
        c.text->setPlainText(text);
        c.ok();
        const QString name = ReminderCalendar::valueName(chosen);
        if (message.isEmpty()) {
            QVERIFY(c.env.dialogs.shown().isEmpty());
            QCOMPARE(reminder(c.env, name), text);
            QVERIFY(!c.window.isVisible());
        } else {
            // Comparing the whole list also proves that no second message followed the first.
            QCOMPARE(c.env.dialogs.messages(), QStringList{message});
            QCOMPARE(c.env.dialogs.shown().first().icon, MsgIcon::Information);
            QCOMPARE(c.env.dialogs.shown().first().title, QStringLiteral("Tarnwick"));
            // Looks for any name in the section, not just the chosen day, so a value stored under
            // a wrong key would be caught too.
            QVERIFY(c.env.appSettings.valueNames(QStringLiteral("TRK"), QStringLiteral("Settings")).isEmpty());
            QVERIFY(c.window.isVisible());
        }
    }

    void aSecondReminderForADayAsksFirst_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("replaced") << true;
        QTest::newRow("kept") << false;
    }

    void aSecondReminderForADayAsksFirst()
    {
        QFETCH(bool, replace);
        Calendar c;
        // No day is picked, so the reminder goes under the day the window opened on, 5 January
        // 2004.
        c.text->setPlainText(QStringLiteral("first"));
        c.ok();
        QCOMPARE(reminder(c.env, QStringLiteral("05,01,2004")), QStringLiteral("first"));

        ReminderCalendar again(c.env.appSettings, c.env.dialogs, nullptr, [] { return QDate(2004, 1, 5); });
        again.show();
        again.findChild<QPlainTextEdit *>(QStringLiteral("Text1"))->setPlainText(QStringLiteral("second"));
        // The answer has to be set before the click, because the question is asked while the click
        // is being handled.
        c.env.dialogs.answerMessage(replace ? MsgAnswer::Yes : MsgAnswer::No);
        again.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        // The list holds one question for two uses of the OK button, so storing the first reminder
        // asked nothing.
        QCOMPARE(c.env.dialogs.messages(), QStringList{REPLACE_QUESTION});
        QCOMPARE(c.env.dialogs.shown().first().buttons, MsgButtons::YesNo);
        QCOMPARE(reminder(c.env, QStringLiteral("05,01,2004")),
                 replace ? QStringLiteral("second") : QStringLiteral("first"));
        // Kept: the window stays open for another day.
        QCOMPARE(again.isVisible(), !replace);
    }

    void cancelStoresNothing()
    {
        Calendar c;
        c.text->setPlainText(QStringLiteral("never mind"));
        c.window.findChild<QPushButton *>(QStringLiteral("Command2"))->click();
        QVERIFY(!c.window.isVisible());
        QVERIFY(c.env.appSettings.valueNames(QStringLiteral("TRK"), QStringLiteral("Settings")).isEmpty());
        QVERIFY(c.env.dialogs.shown().isEmpty());
    }
};

// Widgets need a QApplication, which this macro creates. The moc include below it is needed
// because a Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestReminderCalendar)
#include "testremindercalendar.moc"
