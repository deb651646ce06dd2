#pragma once

#include "platform/task.h"

#include <QString>

#include <optional>

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Exclamation, Critical, Question };
enum class MsgAnswer { Ok, Cancel, Yes, No };

// The main window's one common dialog. The caller presets the file name,
// the filter ("Description|*.a;*.b|Other|*.c") and the title, shows it and
// reads fileName back: a chosen file's full path, or, when the user
// cancelled, the preset name unchanged. The colour dialog opens on the
// colour that it returned last. The colour is a plain number, red in the
// low byte, green in the next, blue in the third (0x00BBGGRR), as the
// report settings keep it, so that nothing here needs Qt Gui.
struct CommonDialog
{
    QString fileName;
    QString filter;
    QString dialogTitle;
    int color = 0;
};

// Every question and message of the program goes through this interface:
// the real one shows Qt dialogs, the scripted one of the tests answers from
// a script and records what it was shown. An empty title shows the
// program's title, "Tarnwick".
class DialogService
{
public:
    virtual ~DialogService() = default;

    virtual MsgAnswer message(const QString &text, MsgButtons buttons = MsgButtons::Ok,
                              MsgIcon icon = MsgIcon::None, const QString &title = {}) = 0;
    // The typed text, or nothing when the user cancelled.
    virtual std::optional<QString> inputBox(const QString &prompt, const QString &title = {},
                                            const QString &defaultText = {}) = 0;
    // True when the user chose a file; dialog.fileName holds it.
    virtual bool showSave(CommonDialog &dialog) = 0;
    virtual bool showOpen(CommonDialog &dialog) = 0;
    // True when the user chose a colour; dialog.color holds it.
    virtual bool showColor(CommonDialog &dialog) = 0;

    // The boxes a run shows while it runs: opened so that they hold
    // nothing (no nested event loop), the run awaits the answer while the
    // window and every other run go on. Ending the awaiting run closes
    // the box unanswered.
    // A service that shows nothing (a benchmark's, a fuzzer's) answers
    // them through the calls above.
    virtual Task<MsgAnswer> ask(QString text, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                                QString title = {})
    {
        co_await nextTurn();
        co_return message(text, buttons, icon, title);
    }
    // The typed text, or nothing when the user cancelled.
    virtual Task<std::optional<QString>> askInput(QString prompt, QString title = {}, QString defaultText = {})
    {
        co_await nextTurn();
        co_return inputBox(prompt, title, defaultText);
    }
    // The chosen file's full path, or nothing when the user cancelled.
    virtual Task<std::optional<QString>> askSave(CommonDialog dialog)
    {
        co_await nextTurn();
        if (!showSave(dialog))
            co_return std::nullopt;
        co_return dialog.fileName;
    }

    static QString programTitle() { return QStringLiteral("Tarnwick"); }
};
