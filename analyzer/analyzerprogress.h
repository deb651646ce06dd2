#pragma once

#include "analyzer/analyzererror.h"

#include <QString>

#include <functional>

// Where an analysis shows how far it has come: the tab's status line and
// progress bar, and a chance for the window to repaint. Each part may be
// left empty (tests, the benchmark).
struct AnalyzerProgress
{
    // The error number of a run ended by stopRequested(), the HTTP
    // control's number for an interrupted transfer.
    static constexpr int Stopped = ANALYSIS_STOPPED;

    std::function<void(const QString &)> status;
    std::function<void(int)> bar;
    std::function<void(bool)> barVisible;
    std::function<void()> yield;
    // True when the run is to end without its report (its Stop, or the
    // program closes); the long steps look at it between their pieces.
    std::function<bool()> stopped;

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
    bool stopRequested() const { return stopped && stopped(); }
};
