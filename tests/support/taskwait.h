#pragma once

#include "platform/task.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <optional>

// Tests drive runs from the outside: these wait, in the test's own event
// loop, for a task or a condition. Only tests wait like this; a run never.

// Runs the event loop until the task has ended or ms have passed; true when
// it ended.
template <typename T>
bool waitForTask(Task<T> &task, int ms = 60000)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(ms);
    task.start([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    if (!task.isDone())
        loop.exec();
    return task.isDone();
}

// The value of a task that ends within ms (nothing when it does not).
template <typename T>
std::optional<T> awaitTask(Task<T> task, int ms = 60000)
{
    if (!waitForTask(task, ms))
        return std::nullopt;
    return task.result();
}

// Runs the event loop until ready() holds or ms have passed; true when it
// holds.
template <typename Ready>
bool waitUntil(Ready ready, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (ready() || clock.elapsed() >= ms)
            loop.quit();
    });
    tick.start(5);
    if (!ready())
        loop.exec();
    return ready();
}
