#pragma once

#include "platform/dialogservice.h"
#include "platform/task.h"

#include <QString>

#include <vector>

// The boxes a run tells its end with ("Connection timed out.", an address
// that was not found): opened so that they hold nothing, and each stays
// until it is closed. Destroying the holder closes those still open.
class RunNotices final
{
public:
    RunNotices() = default;
    Q_DISABLE_COPY_MOVE(RunNotices)

    void show(DialogService &dialogs, const QString &text, MsgIcon icon);
    // How many are open now.
    int open() const;

private:
    static Task<> notice(DialogService *dialogs, QString text, MsgIcon icon);

    std::vector<Task<>> m_notices;
};
