#pragma once

#include "frame/reportwriter.h"

// How a step of an analysis failed: the file failures of the report frame
// (file not found, path not found, access), with the numbers the run
// branches on. Zero is success.
using AnalyzerError = ReportError;

// A run ended by its Stop or by the program's end: the HTTP control's
// number for an interrupted transfer.
constexpr int ANALYSIS_STOPPED = 20302;

inline AnalyzerError analysisStopped()
{
    return {ANALYSIS_STOPPED, QStringLiteral("The analysis was stopped.")};
}
