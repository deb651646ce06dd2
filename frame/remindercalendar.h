#pragma once

#include <QDate>
#include <QWidget>

#include <functional>

class AppSettings;
class DialogService;
class QCalendarWidget;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The reminder calendar "cal": a note for a day to come, stored in the
// application settings under the day's name ("DD,MM,YYYY") in section
// "Settings" of application "TRK". The program writes reminders and never
// reads them back, except to ask before one replaces another.
class ReminderCalendar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderCalendar)

public:
    using Today = std::function<QDate()>;

    // Opens on today's date with an empty text box.
    ReminderCalendar(AppSettings &settings, DialogService &dialogs, QWidget *parent = nullptr,
                     Today today = &QDate::currentDate);

    // The value name of a day's reminder: 5 January 2004 gives "05,01,2004".
    static QString valueName(QDate date);

    // OK: checks the text and the date, stores, closes. False while the
    // window stays open.
    bool store();

private:
    AppSettings &m_settings;
    DialogService &m_dialogs;
    Today m_today;

    QLabel *m_intro = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
