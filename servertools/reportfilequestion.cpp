/*
 * Repeats two questions until one gives a path: No yields the temporary file, Yes opens the save
 * dialog, and only a non-empty name chosen there ends the loop.
 */
#include "servertools/reportfilequestion.h"

#include "platform/dialogservice.h"

// The strings are taken by value so that they live in the coroutine across its waits.
Task<QString> ReportFileQuestion::ask(DialogService *dialogs, CommonDialog *commonDialog, QString presetName,
                                      QString temporaryPath)
{
    for (;;) {
        const MsgAnswer answer = co_await dialogs->ask(QStringLiteral("Do you wish to save this report?"),
                                                       MsgButtons::YesNo, MsgIcon::None,
                                                       QStringLiteral("Save Report?"));
        if (answer != MsgAnswer::Yes)
            co_return temporaryPath;
        // Set on each pass, since the dialog object is shared.
        commonDialog->fileName = presetName;
        commonDialog->filter = QStringLiteral("HTML files (*.html, *.htm)|*.html;*.htm");
        commonDialog->dialogTitle = QStringLiteral("Save report as....");
        const std::optional<QString> chosen = co_await dialogs->askSave(*commonDialog);
        if (chosen && !chosen->isEmpty()) {
            commonDialog->fileName = *chosen;
            co_return *chosen;
        }
    }
}
