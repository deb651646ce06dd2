#pragma once

#include "platform/task.h"

#include <QString>

class DialogService;
struct CommonDialog;

// Where a report of a run goes: "Do you wish to save this report?", then
// the save dialog (cancelling it asks again), else the temporary file.
// Asked with the dialog service's ask()/askSave(), so a run waiting for
// the answer holds no other tab's run.
class ReportFileQuestion final
{
public:
    // The chosen file, or temporaryPath when the user answers No. The
    // common dialog keeps its filter, title and the name chosen last, as
    // every other use of it does. Both pointers must outlive the task.
    static Task<QString> ask(DialogService *dialogs, CommonDialog *commonDialog, QString presetName,
                             QString temporaryPath);
};
