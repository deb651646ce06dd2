#pragma once

#include "platform/errorcode.h"

#include <QString>

#include <memory>

class WholeFile;

// How a report step failed. Zero is success.
using ReportError = ErrorCode;

// The numbers of the report files' failures, which the tools branch on
// (the Analyzer, for one, asks for another file on PathNotFound), and the
// outcome that carries each with its text.
namespace ReportFailure {
constexpr int FileNotFound = 53;
constexpr int DiskFull = 61;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;

ReportError make(int number);
inline ReportError fileNotFound() { return make(FileNotFound); }
inline ReportError pathFileAccess() { return make(PathFileAccess); }
} // namespace ReportFailure

// One report file: open() replaces it, line() writes text and CR LF,
// close() puts the file in place. The file is Latin-1, as the report head
// declares; a character outside Latin-1 is written as a numeric character
// reference (&#NNNN;), so no text of a page is lost. The first failure
// sticks: later calls do nothing and return it, so a tool may check each
// step or only close().
class ReportWriter final
{
public:
    ReportWriter();
    ~ReportWriter();
    Q_DISABLE_COPY_MOVE(ReportWriter)

    // open(), line() and text() hand back the writer's standing failure
    // (error()), which close() returns again: a tool that checks only
    // close() may drop them, so they are no [[nodiscard]] values.
    const ReportError &open(const QString &path);
    // A temporary report of the program's own, written again at the next
    // run: it is put in place at close without waiting for the disk (see
    // WholeFile::setScratch). Before open().
    void setScratch(bool scratch) { m_scratch = scratch; }
    // The text followed by CR LF.
    const ReportError &line(const QString &text);
    // The text as it stands, no line end.
    const ReportError &text(const QString &text);
    ReportError close();

    bool isOpen() const { return m_file != nullptr; }
    const ReportError &error() const { return m_error; }
    QString path() const { return m_path; }

    // The bytes the report file holds for this text.
    static QByteArray encode(QStringView text);

private:
    const ReportError &fail(int number);

    std::unique_ptr<WholeFile> m_file;
    QString m_path;
    ReportError m_error;
    bool m_scratch = false;
};
