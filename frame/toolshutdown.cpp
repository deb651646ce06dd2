/*
 * Keeps one list of hooks that the program's end walks: begin() stops the runs once, and busy()
 * and busyTools() ask the same list who is still active, passing over members whose owner is gone
 * or whose hook is empty.
 */
#include "frame/toolshutdown.h"

#include <QObject>

void ToolShutdown::join(QObject *owner, std::function<void()> stop, std::function<bool()> running)
{
    m_members.push_back({owner, std::move(stop), std::move(running)});
}

void ToolShutdown::begin()
{
    if (m_requested)
        return;
    // Raised before the hooks run, so that a stop hook sees requested() as true and a nested
    // begin() returns at once.
    m_requested = true;
    // A stop hook may run handlers that join or leave; work on a copy.
    const std::vector<Member> members = m_members;
    for (const Member &member : members) {
        if (member.owner && member.stop)
            member.stop();
    }
}

bool ToolShutdown::busy() const
{
    for (const Member &member : m_members) {
        if (member.owner && member.running && member.running())
            return true;
    }
    return false;
}

QStringList ToolShutdown::busyTools() const
{
    QStringList names;
    for (const Member &member : m_members) {
        if (member.owner && member.running && member.running())
            names << member.owner->objectName();
    }
    return names;
}
