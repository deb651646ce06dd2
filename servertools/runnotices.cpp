/*
 * Starts each message box as a task of its own and keeps it in a list.
 */
#include "servertools/runnotices.h"

#include <algorithm>

void RunNotices::show(DialogService &dialogs, const QString &text, MsgIcon icon)
{
    std::erase_if(m_notices, [](const Task<> &task) { return task.isDone(); });
    m_notices.push_back(notice(&dialogs, text, icon));
    m_notices.back().start();
}

int RunNotices::open() const
{
    // A closed box stays in the list until the next show(), so size() could be too high.
    return int(std::count_if(m_notices.begin(), m_notices.end(), [](const Task<> &task) { return !task.isDone(); }));
}

Task<> RunNotices::notice(DialogService *dialogs, QString text, MsgIcon icon)
{
    co_await dialogs->ask(text, MsgButtons::Ok, icon);
}
