#pragma once

#include <QString>

// How a step of an analysis failed: the numbers the run branches on, with
// their descriptions. Zero is success.
struct AnalyzerError
{
    static constexpr int FileNotFound = 53;
    static constexpr int PathFileAccess = 75;
    static constexpr int PathNotFound = 76;

    int number = 0;
    QString description;

    bool failed() const { return number != 0; }
    explicit operator bool() const { return failed(); }

    static AnalyzerError fileNotFound() { return {FileNotFound, QStringLiteral("File not found")}; }
    static AnalyzerError pathFileAccess() { return {PathFileAccess, QStringLiteral("Path/file access error")}; }
};
