#pragma once

#include "platform/task.h"

#include <QWidget>

struct ToolContext;
class LinkLabel;
class QFrame;
class QPlainTextEdit;
class QPushButton;
class SmtpControl;

// The Support tab: a feedback form mailed to the support mailbox, the
// help file, a mail to the feedback mailbox and the FAQ pages.
class SupportTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SupportTab)

public:
    explicit SupportTab(ToolContext &context, QWidget *parent = nullptr);
    ~SupportTab() override;

    // The links, for the neighbours on other tabs that turn them dark blue.
    LinkLabel *mailLink() const { return m_label18; }
    LinkLabel *faqLink() const { return m_label50; }
    // "Launch Help" (Command20).
    QPushButton *helpButton() const { return m_command20; }

    // Sends the typed feedback; the "Send" button's click. The mail goes
    // out while the window and every other run go on; the close of the
    // program ends it.
    void Command21_Click();
    // True from the click until the sending and its message are over.
    bool sending() const { return m_send.isStarted() && !m_send.isDone(); }
    // Opens the help file; the "Launch Help" button's click.
    void Command20_Click();

private:
    Task<> send();
    void stopSending();
    void failed();

    ToolContext &m_context;
    SmtpControl *m_smtp = nullptr;
    QFrame *m_frame22 = nullptr;
    QPlainTextEdit *m_text31 = nullptr;
    QPushButton *m_command21 = nullptr;
    QPushButton *m_command20 = nullptr;
    LinkLabel *m_label18 = nullptr;
    LinkLabel *m_label50 = nullptr;
    Task<> m_send; // last: ends before the controls it uses
};
