#pragma once

#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class QObject;

// How the program's end reaches the tools. Closing the main window stops
// every run, whatever it waits for (a transfer, a timer, a box it asked),
// and the program ends as soon as the last run has ended: a run that ended
// by itself mid-way must not be cut off while it writes its last file, nor
// be left to write a report and open it after the window has gone.
//
// So each tool joins once, with two hooks: stop() ends its run as its own
// Stop would (stop flag set, transfer cancelled, its box closed) and
// running() says whether a run is still active (started and not yet
// ended). The main window's close calls begin(), which raises requested()
// and calls every stop(); it then looks, from its own timer, until no tool
// is running, and ends the program then, or after 5 seconds at the latest
// (a run that has not ended by then is cut off). A run that finds
// requested() raised ends through its ordinary stop path but writes,
// replaces and opens no report, shows no message box and starts nothing
// new.
class ToolShutdown final
{
public:
    ToolShutdown() = default;
    Q_DISABLE_COPY_MOVE(ToolShutdown)

    // The tool's hooks; they go when owner is destroyed.
    void join(QObject *owner, std::function<void()> stop, std::function<bool()> running);

    // True once the program is closing.
    bool requested() const { return m_requested; }
    // Raises requested() and calls every tool's stop(), once.
    void begin();
    // Whether any tool's run is still active.
    bool busy() const;
    // The objectNames of the tools still running, for the log.
    QStringList busyTools() const;

private:
    struct Member
    {
        QPointer<QObject> owner;
        std::function<void()> stop;
        std::function<bool()> running;
    };

    std::vector<Member> m_members;
    bool m_requested = false;
};
