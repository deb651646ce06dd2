#pragma once

#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class QObject;

// How the program's end reaches the tools. Closing the main window must
// not end the program while a tool's run is still on the stack: that run
// sits in a nested event loop (a request, a pause, a yield), and ending
// the program there would let it carry on with a cut-off page, write a
// report and open it after the window has gone.
//
// So each tool joins once, with two hooks: stop() ends its run as its own
// Stop would (stop flag set, transfer cancelled) and running() says
// whether a run is still on the stack. The main window's close calls
// begin(), which raises requested() and calls every stop(); it then waits,
// from its own timer, until no tool is running, and only then ends the
// program. A run that finds requested() raised unwinds through its
// ordinary stop path but writes, replaces and opens no report, shows no
// message box and starts nothing new.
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
    // Whether any tool's run is still on the stack.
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
