#pragma once

#include <QString>

#include <functional>

// Where an analysis shows how far it has come: the tab's status line and
// progress bar, and a chance for the window to repaint. Each part may be
// left empty (tests, the benchmark).
struct AnalyzerProgress
{
    std::function<void(const QString &)> status;
    std::function<void(int)> bar;
    std::function<void(bool)> barVisible;
    std::function<void()> yield;

    void setStatus(const QString &text) const
    {
        if (status)
            status(text);
    }
    void setBar(int value) const
    {
        if (bar)
            bar(value);
    }
    void showBar(bool visible) const
    {
        if (barVisible)
            barVisible(visible);
    }
    void yieldNow() const
    {
        if (yield)
            yield();
    }
};
