/*
 * Plays the user for code that opens dialogs: a call records what would be shown, then takes the
 * next answer from the queue of its kind. An empty queue leads to a cautious default, counted as
 * unscripted except for a plain OK box. The awaitable versions first pass through waitTurn, which
 * answers on a later turn of the event loop or holds the box until it is released.
 */
#include "tests/support/scripteddialogs.h"

#include <QScopeGuard>

namespace {

QString shownTitle(const QString &title)
{
    return title.isEmpty() ? DialogService::programTitle() : title;
}

} // namespace

// Just message boxes are listed; input, file and colour boxes are in m_shown too but are skipped.
QStringList ScriptedDialogs::messages() const
{
    QStringList texts;
    for (const Shown &s : m_shown) {
        if (s.kind == Kind::Message)
            texts << s.text;
    }
    return texts;
}

QString ScriptedDialogs::lastMessage() const
{
    const QStringList texts = messages();
    return texts.isEmpty() ? QString() : texts.last();
}

void ScriptedDialogs::clear()
{
    m_messages.clear();
    m_inputs.clear();
    m_saves.clear();
    m_opens.clear();
    m_colors.clear();
    m_shown.clear();
    m_unscripted = 0;
}

MsgAnswer ScriptedDialogs::message(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title)
{
    m_shown.append({Kind::Message, shownTitle(title), text, buttons, icon, {}});
    return answerFor(buttons);
}

// A queued answer is returned as it is, without a check against the buttons.
MsgAnswer ScriptedDialogs::answerFor(MsgButtons buttons)
{
    if (!m_messages.isEmpty())
        return m_messages.dequeue();
    switch (buttons) {
    case MsgButtons::Ok:
        return MsgAnswer::Ok;
    case MsgButtons::YesNo:
        ++m_unscripted;
        return MsgAnswer::No;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
        ++m_unscripted;
        return MsgAnswer::Cancel;
    }
    return MsgAnswer::Ok;
}

std::optional<QString> ScriptedDialogs::inputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    m_shown.append({Kind::Input, shownTitle(title), prompt, MsgButtons::OkCancel, MsgIcon::None, defaultText});
    if (!m_inputs.isEmpty())
        return m_inputs.dequeue();
    ++m_unscripted;
    return std::nullopt;
}

bool ScriptedDialogs::fileDialog(Kind kind, QQueue<std::optional<QString>> &queue, CommonDialog &dialog)
{
    // Recorded before the answer overwrites fileName, so a test sees the name the box opened with.
    m_shown.append({kind, dialog.dialogTitle, dialog.fileName, MsgButtons::OkCancel, MsgIcon::None, dialog.filter});
    std::optional<QString> answer;
    if (!queue.isEmpty())
        answer = queue.dequeue();
    else
        ++m_unscripted;
    // A queued nullopt and an empty queue both end as cancelled, with the dialog unchanged.
    if (!answer)
        return false;
    dialog.fileName = *answer;
    return true;
}

bool ScriptedDialogs::showSave(CommonDialog &dialog)
{
    return fileDialog(Kind::Save, m_saves, dialog);
}

bool ScriptedDialogs::showOpen(CommonDialog &dialog)
{
    return fileDialog(Kind::Open, m_opens, dialog);
}

bool ScriptedDialogs::showColor(CommonDialog &dialog)
{
    // Red is in the lowest byte, so 255 is recorded as "#ff0000".
    const QColor shown(dialog.color & 0xFF, (dialog.color >> 8) & 0xFF, (dialog.color >> 16) & 0xFF);
    m_shown.append({Kind::Color, dialog.dialogTitle, shown.name(), MsgButtons::OkCancel, MsgIcon::None, {}});
    std::optional<QColor> answer;
    if (!m_colors.isEmpty())
        answer = m_colors.dequeue();
    else
        ++m_unscripted;
    if (!answer)
        return false;
    // The same order backwards: a green of 128 alone gives 256 * 128 = 32768.
    dialog.color = answer->red() + 256 * answer->green() + 65536 * answer->blue();
    return true;
}

Task<> ScriptedDialogs::waitTurn()
{
    if (!m_hold) {
        // A real box answers from the event loop, never at once.
        co_await nextTurn();
        co_return;
    }
    ++m_held;
    // The guard lowers the count even if the waiting task is destroyed before the release.
    const auto leave = qScopeGuard([this] { --m_held; });
    co_await signalOf(&m_holder, &HeldAnswers::released);
}

Task<MsgAnswer> ScriptedDialogs::ask(QString text, MsgButtons buttons, MsgIcon icon, QString title)
{
    // Recorded before the wait, so a test can see a held message; its answer is taken afterwards
    // and may be queued meanwhile.
    m_shown.append({Kind::Message, shownTitle(title), text, buttons, icon, {}});
    co_await waitTurn();
    co_return answerFor(buttons);
}

Task<std::optional<QString>> ScriptedDialogs::askInput(QString prompt, QString title, QString defaultText)
{
    // Unlike ask, the box is recorded after the wait, by inputBox.
    co_await waitTurn();
    co_return inputBox(prompt, title, defaultText);
}

Task<std::optional<QString>> ScriptedDialogs::askSave(CommonDialog dialog)
{
    co_await waitTurn();
    if (!showSave(dialog))
        co_return std::nullopt;
    co_return dialog.fileName;
}
