/*
 * Builds a window with a calendar beside a text box and saves the text for the chosen day in the
 * application settings. OK runs store(), which checks the text, then the date, then whether the
 * day is already taken, and writes last. A refusal, a declined replacement or a failed write keeps
 * the window open with its input. The current day comes from a supplied function that is asked
 * anew at each check of the date.
 */
#include "frame/remindercalendar.h"

#include "platform/appsettings.h"
#include "platform/dialogservice.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString APPLICATION = QStringLiteral("TRK");
const QString SECTION = QStringLiteral("Settings");
const QString PROGRAM_TITLE = QStringLiteral("Tarnwick");

} // namespace

// Qt::Window keeps this a window of its own even when it has a parent. The settings and the dialog
// service are held by reference, so both must outlive it.
ReminderCalendar::ReminderCalendar(AppSettings &settings, DialogService &dialogs, QWidget *parent, Today today)
    : QWidget(parent, Qt::Window)
    , m_settings(settings)
    , m_dialogs(dialogs)
    , m_today(std::move(today))
{
    setObjectName(QStringLiteral("cal"));
    setWindowTitle(QStringLiteral("Schedule"));

    m_intro = new QLabel(QStringLiteral("To schedule a future reminder, simply select a date from the calendar, and "
                                        "then enter any description you require...."),
                         this);
    m_intro->setObjectName(QStringLiteral("Label1"));
    m_intro->setWordWrap(true);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("Calendar1"));
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setSelectedDate(m_today());
    m_calendar->setAccessibleName(QStringLiteral("Reminder date"));

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Text1"));
    m_text->setAccessibleName(QStringLiteral("Reminder text"));
    // Tab moves the focus on instead of putting a tab character into the text.
    m_text->setTabChangesFocus(true);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("Command1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Command2"));
    m_cancel->setShortcut(Qt::Key_Escape);

    auto *middle = new QHBoxLayout;
    middle->addWidget(m_calendar);
    middle->addWidget(m_text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_intro);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(620, 300);

    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (store())
            close();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
}

QString ReminderCalendar::valueName(QDate date)
{
    // The zero-padded fields give a day the same name each time, which is how store() finds an
    // earlier reminder for it.
    return date.toString(QStringLiteral("dd,MM,yyyy"));
}

bool ReminderCalendar::store()
{
    const QString text = m_text->toPlainText();
    // An empty text must not be stored: the check for an existing reminder below takes an empty
    // value to mean that the day is free.
    if (text.isEmpty()) {
        m_dialogs.message(QStringLiteral("You must enter some text for this reminder."), MsgButtons::Ok,
                          MsgIcon::Information, PROGRAM_TITLE);
        return false;
    }
    const QDate chosen = m_calendar->selectedDate();
    // Dates up to yesterday are refused and today passes: on 5 January the limit is the 4th.
    // Asking m_today() again here keeps the limit right when the window has stayed open past
    // midnight.
    if (chosen <= m_today().addDays(-1)) {
        m_dialogs.message(QStringLiteral("You must enter a date sometime in the future."), MsgButtons::Ok,
                          MsgIcon::Information, PROGRAM_TITLE);
        return false;
    }
    const QString name = valueName(chosen);
    // One reminder per day: the user decides whether a new one replaces
    // the one already noted, which would otherwise be lost unseen.
    if (!m_settings.GetSetting(APPLICATION, SECTION, name).isEmpty()
        && m_dialogs.message(QStringLiteral("There is already a reminder for this date. Do you wish to replace it?"),
                             MsgButtons::YesNo, MsgIcon::Question, PROGRAM_TITLE)
            != MsgAnswer::Yes)
        return false;
    if (!m_settings.SaveSetting(APPLICATION, SECTION, name, text)) {
        m_dialogs.message(QStringLiteral("The reminder could not be stored: %1").arg(m_settings.errorString()),
                          MsgButtons::Ok, MsgIcon::Exclamation, PROGRAM_TITLE);
        return false;
    }
    return true;
}
