#pragma once

#include "platform/dialogservice.h"

#include <QList>
#include <QQueue>

#include <optional>

// The dialog service of the tests: answers from a script, records every
// box and dialog shown with its title and text. An unscripted question
// gets the safe answer (No, Cancel, nothing chosen) and is counted.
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

    MsgAnswer message(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title, const QString &defaultText) override;
    bool showSave(CommonDialog &dialog) override;
    bool showOpen(CommonDialog &dialog) override;
    bool showColor(CommonDialog &dialog) override;

private:
    bool fileDialog(Kind kind, QQueue<std::optional<QString>> &queue, CommonDialog &dialog);

    QQueue<MsgAnswer> m_messages;
    QQueue<std::optional<QString>> m_inputs;
    QQueue<std::optional<QString>> m_saves;
    QQueue<std::optional<QString>> m_opens;
    QQueue<std::optional<QColor>> m_colors;
    QList<Shown> m_shown;
    int m_unscripted = 0;
};
