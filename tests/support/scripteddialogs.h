#pragma once

#include "platform/dialogservice.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QQueue>

#include <optional>

// Lets a test hold the boxes that runs ask with ask() open until it
// answers them, as a person who takes their time would.
class HeldAnswers final : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void released();
};

// The dialog service of the tests: answers from a script, records every
// box and dialog shown with its title and text. An unscripted question
// gets the safe answer (No, Cancel, nothing chosen) and is counted.
// ask(), askInput() and askSave() answer from the same script, from the event loop;
// with holdAnswers(true) they stay open until release().
class ScriptedDialogs final : public DialogService
{
public:
    enum class Kind { Message, Input, Save, Open, Color };
    struct Shown
    {
        Kind kind;
        QString title;
        QString text; // message or prompt; for file dialogs the preset name
        MsgButtons buttons = MsgButtons::Ok;
        MsgIcon icon = MsgIcon::None;
        QString filter;
    };

    void answerMessage(MsgAnswer answer) { m_messages.enqueue(answer); }
    void answerInput(std::optional<QString> text) { m_inputs.enqueue(std::move(text)); }
    void answerSave(std::optional<QString> path) { m_saves.enqueue(std::move(path)); }
    void answerOpen(std::optional<QString> path) { m_opens.enqueue(std::move(path)); }
    void answerColor(std::optional<QColor> color) { m_colors.enqueue(color); }

    const QList<Shown> &shown() const { return m_shown; }
    QStringList messages() const;
    QString lastMessage() const;
    int unscripted() const { return m_unscripted; }
    void clear();

    void holdAnswers(bool hold) { m_hold = hold; }
    // Boxes of ask()/askSave() waiting for release().
    int held() const { return m_held; }
    // Lets every held box take its scripted answer.
    void release() { Q_EMIT m_holder.released(); }

    MsgAnswer message(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title, const QString &defaultText) override;
    bool showSave(CommonDialog &dialog) override;
    bool showOpen(CommonDialog &dialog) override;
    bool showColor(CommonDialog &dialog) override;
    Task<MsgAnswer> ask(QString text, MsgButtons buttons, MsgIcon icon, QString title) override;
    Task<std::optional<QString>> askInput(QString prompt, QString title, QString defaultText) override;
    Task<std::optional<QString>> askSave(CommonDialog dialog) override;

private:
    Task<> waitTurn();
    MsgAnswer answerFor(MsgButtons buttons);

    bool fileDialog(Kind kind, QQueue<std::optional<QString>> &queue, CommonDialog &dialog);

    QQueue<MsgAnswer> m_messages;
    QQueue<std::optional<QString>> m_inputs;
    QQueue<std::optional<QString>> m_saves;
    QQueue<std::optional<QString>> m_opens;
    QQueue<std::optional<QColor>> m_colors;
    QList<Shown> m_shown;
    int m_unscripted = 0;
    bool m_hold = false;
    int m_held = 0;
    HeldAnswers m_holder;
};
