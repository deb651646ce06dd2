#pragma once

#include "frame/reportwriter.h"

// How a step of an analysis failed: the file failures of the report frame
// (file not found, path not found, access), with the numbers the run
// branches on. Zero is success.
using AnalyzerError = ReportError;
