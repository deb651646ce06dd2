/*
 * Builds the support page, with a message form, a help button and two links, and mails the typed
 * message through an SMTP control. A click on Send loads the control, checks the addresses and
 * fills in the mail, then starts the coroutine send(), which m_send holds while the window stays
 * usable. The control is marked as loaded at the start of an attempt, and each way out has to
 * unmark it. The shutdown hook joined in the constructor uses the same m_send to stop a mail under
 * way.
 */
#include "app/supporttab.h"

#include "app/menubuilder.h"
#include "frame/iconlist16.h"
#include "frame/linklabel.h"
#include "frame/toolcontext.h"
#include "platform/apppaths.h"
#include "platform/registry.h"
#include "platform/shellservice.h"
#include "platform/smtpcontrol.h"
#include "platform/waitcursor.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

const QString SUBJECT = QStringLiteral("Tarnwick feedback");

// A line break or another control character in an address would end up
// in the mail's headers or in the SMTP commands themselves.
bool hasControlCharacter(const QString &text)
{
    // Matches the Unicode control characters, U+0000 to U+001F and U+007F to U+009F, so a tab
    // counts as well as a carriage return or line feed. An empty text gives false.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QLabel *wrapped(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // The default format guesses whether a text is rich text; this shows the characters as they
    // are.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The context is kept by reference and must outlive the tab. The time-outs and the feedback
// address are read once here, so a later change does not reach them, while the relay and the
// support mailbox are read again at each sending.
SupportTab::SupportTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_smtp(new SmtpControl(this))
{
    setObjectName(QStringLiteral("SupportTab"));
    m_smtp->setObjectName(QStringLiteral("SMTP1"));
    Endpoints &endpoints = context.services.endpoints;
    m_smtp->setTimeouts(endpoints.connectTimeout(), endpoints.stallTimeout());
    const QList<QIcon> icons = IconList16::create();

    auto *frame14 = new QGroupBox(QStringLiteral("Contact the Tarnwick team"), this);
    frame14->setObjectName(QStringLiteral("Frame14(14)"));
    auto *intro = wrapped(QStringLiteral("This is where you reach the people who make Tarnwick: tell us what you think, "
                                         "search the help file, or read the answers to the questions we are asked "
                                         "most often."),
                          frame14);

    m_frame22 = new QFrame(frame14);
    m_frame22->setObjectName(QStringLiteral("Frame22"));
    auto *explanation = wrapped(
        QStringLiteral("If you have any suggestions for improving Tarnwick in any way, we encourage you to get in touch "
                       "using the form below.  Any comments, constructive or critical are welcome, and will help shape "
                       "future releases of the product."),
        m_frame22);

    m_text31 = new QPlainTextEdit(m_frame22);
    m_text31->setObjectName(QStringLiteral("Text31"));
    m_text31->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text31->setAccessibleName(QStringLiteral("Your message"));
    explanation->setBuddy(m_text31);

    // The icon constants count from 1 and the list from 0, hence the - 1. value() gives an empty
    // icon instead of failing when the list is too short.
    m_command21 = new QPushButton(icons.value(IconList16::Mail - 1), QStringLiteral("Send"), m_frame22);
    m_command21->setObjectName(QStringLiteral("Command21"));

    auto *options = new QLabel(QStringLiteral("Support Options"), m_frame22);
    QFont bold = options->font();
    bold.setBold(true);
    options->setFont(bold);

    m_command20 = new QPushButton(icons.value(IconList16::Help - 1), QString(), m_frame22);
    m_command20->setObjectName(QStringLiteral("Command20"));
    m_command20->setToolTip(QStringLiteral("Launch Help"));
    // The button has an icon but no text, so screen readers need this name to announce it.
    m_command20->setAccessibleName(QStringLiteral("Launch Help"));

    const QString mailbox = endpoints.endpoint(QStringLiteral("FeedbackMailbox"));
    m_label18 = new LinkLabel(context.services.shell, QStringLiteral("Label18"), mailbox, QStringLiteral("mailto:") + mailbox,
                              QStringLiteral("Email the Tarnwick feedback team."), m_frame22);
    m_label50 = new LinkLabel(context.services.shell, QStringLiteral("Label50"), QStringLiteral("Frequently Asked Questions"),
                              MenuBuilder::productPage(endpoints, QStringLiteral("/faq2.html")),
                              QStringLiteral("Launch your web browser and visit the FAQ web pages."), m_frame22);
    LinkLabel::coolOver(m_frame22, {m_label18, m_label50});

    auto *form = new QGridLayout(m_frame22);
    form->addWidget(explanation, 0, 0, 1, 3);
    form->addWidget(m_text31, 1, 0, 1, 3);
    form->addWidget(m_command21, 2, 2, Qt::AlignRight);
    form->addWidget(options, 3, 0, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("First try searching the help file."), m_frame22), 4, 0);
    form->addWidget(m_command20, 4, 1, Qt::AlignLeft);
    form->addWidget(new QLabel(QStringLiteral("Email us directly."), m_frame22), 5, 0);
    form->addWidget(m_label18, 5, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Consult the technical FAQs on our web site."), m_frame22), 6, 0);
    form->addWidget(m_label50, 6, 1, 1, 2);
    // Spare width goes to the last column and spare height to the message box, so the captions and
    // links keep their natural size when the window grows.
    form->setColumnStretch(2, 1);
    form->setRowStretch(1, 1);

    auto *inner = new QVBoxLayout(frame14);
    inner->addWidget(intro);
    inner->addWidget(m_frame22, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(frame14);

    connect(m_command21, &QPushButton::clicked, this, &SupportTab::Command21_Click);
    connect(m_command20, &QPushButton::clicked, this, &SupportTab::Command20_Click);

    // The close ends a sending under way at once: a relay that never
    // answers would otherwise hold the program until the stall time-out.
    m_context.shutdown.join(
        this, [this] { stopSending(); }, [this] { return sending(); });
}

// Members are destroyed before the QObject base deletes the children, so m_send goes before the
// SMTP control that its coroutine uses.
SupportTab::~SupportTab() = default;

// Called when the program closes; it does nothing when no mail is under way.
void SupportTab::stopSending()
{
    if (!sending())
        return;
    // Ending the coroutine cancels the sending it awaits and closes its box.
    m_send.reset();
    // The coroutine ended in mid-wait never reaches its own call of this, so it is made here.
    m_smtp->setNetLoaded(false);
}

// Prepares one mail and starts sending it. It returns as soon as send() first waits; the result is
// reported from there.
void SupportTab::Command21_Click()
{
    // One mail at a time; nothing new once the program closes.
    if (sending() || m_smtp->busy() || m_context.shutdown.requested())
        return;
    Services &services = m_context.services;
    // From here on each early return has to set this back to false, as failed() and the control
    // character branch do; after the start, send() or stopSending() does it.
    m_smtp->setNetLoaded(true);
    m_smtp->setMailServer(services.endpoints.endpoint(QStringLiteral("MailRelay")));
    m_smtp->setAction(SmtpControl::ActionReset);

    // The stored address is preferred. One typed into the box serves this mail only and is not
    // stored; a cancelled box counts as an empty address.
    QString from = services.registry.setting(QStringLiteral("email"));
    if (from.isEmpty())
        from = services.dialogs.inputBox(QStringLiteral("Please enter your email address below."), QString(), QString())
                   .value_or(QString());
    const QString to = services.endpoints.endpoint(QStringLiteral("SupportMailbox"));

    // An empty sender would go out as the null sender of bounces.
    if (from.isEmpty()) {
        failed();
        return;
    }
    if (hasControlCharacter(from) || hasControlCharacter(to)) {
        // When both addresses are bad, only the user's own is reported, the one they can correct
        // most directly.
        services.dialogs.message(hasControlCharacter(from)
                                     ? QStringLiteral("Your email address holds a line break or another control "
                                                      "character, so the message cannot be sent.")
                                     : QStringLiteral("The support mailbox setting holds a line break or another "
                                                      "control character, so the message cannot be sent."),
                                 MsgButtons::Ok, MsgIcon::Exclamation);
        m_smtp->setNetLoaded(false);
        return;
    }
    m_smtp->setFrom(from);
    m_smtp->setSendTo(to);
    m_smtp->setSubject(SUBJECT);
    // The text is taken at the click; what is typed while the mail is being sent is not part of
    // it.
    m_smtp->setMessageText(m_text31->toPlainText());

    // Stored in the member before it starts, so that the shutdown hook can find and end it from
    // its first step on.
    m_send = send();
    m_send.start();
}

// Sends the prepared mail and reports the outcome. It may be destroyed at any of its waits by
// stopSending(), so whatever must be undone in that case belongs in a scope object or in
// stopSending().
Task<> SupportTab::send()
{
    DialogService &dialogs = m_context.services.dialogs;
    SmtpError error;
    {
        // The inner block restores the pointer and the button before a result box opens; error is
        // declared outside because it is needed after the block.
        const WaitCursor wait;
        m_command21->setEnabled(false);
        // The guard also runs when the coroutine is destroyed while waiting, so the button does
        // not stay disabled after a stopped sending.
        const auto enable = qScopeGuard([this] { m_command21->setEnabled(true); });
        error = co_await m_smtp->perform(SmtpControl::ActionSend);
    }
    // Done after success and failure alike, and before the box, which may wait for the user a long
    // time.
    m_smtp->setAction(SmtpControl::ActionDisconnect);
    if (error) {
        // The message text is left in the form, so the user can try again without retyping it.
        co_await dialogs.ask(QStringLiteral("Send Unsuccessfull"), MsgButtons::Ok, MsgIcon::None);
        m_smtp->setNetLoaded(false);
        co_return;
    }
    co_await dialogs.ask(QStringLiteral("Thank you. Your message has been sent successfully."), MsgButtons::Ok,
                         MsgIcon::Information);
    // Reached only after a successful sending whose box was closed; a stop while the box is open
    // leaves the text in place.
    m_text31->clear();
    m_smtp->setNetLoaded(false);
}

// Ends an attempt given up before send() was started, with the same words that a failed sending
// shows. It must run after the control was marked as loaded, since it takes that mark back.
void SupportTab::failed()
{
    m_context.services.dialogs.message(QStringLiteral("Send Unsuccessfull"), MsgButtons::Ok, MsgIcon::None);
    m_smtp->setNetLoaded(false);
}

void SupportTab::Command20_Click()
{
    // Needs a name: an unnamed object would be destroyed at the end of this statement, and the
    // wait pointer would be gone before the help file is opened.
    const WaitCursor wait;
    m_context.services.shell.OpenWithShell(m_context.services.paths.programFile(QStringLiteral("trk.hlp")), 1, QString(),
                                           QString(), QString());
}
