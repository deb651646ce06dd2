#pragma once

// The two flags of the position analysis that outlive a run. The Position
// Analyzer owns them; the Page optimizer tests both in its engine loop,
// lowers EngineTimedOut when it acts on it and never lowers CancelPosition.
struct PositionFlags
{
    // Raised by the watchdog when the user gives up waiting for an engine.
    bool EngineTimedOut = false;
    // Raised by the Position Analyzer's Cancel.
    bool CancelPosition = false;
};
