#pragma once

#include <QString>

#include <memory>

class WholeFile;

// How a report step failed, with the numbers the tools branch on (the
// Analyzer, for one, asks for another file on PathNotFound). Zero is
// success.
struct ReportError
{
    static constexpr int FileNotFound = 53;
    static constexpr int DiskFull = 61;
    static constexpr int PathFileAccess = 75;
    static constexpr int PathNotFound = 76;

    int number = 0;
    QString description;

    bool failed() const { return number != 0; }
    explicit operator bool() const { return failed(); }

    static ReportError make(int number);
    static ReportError fileNotFound() { return make(FileNotFound); }
    static ReportError pathFileAccess() { return make(PathFileAccess); }
};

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

    ReportError open(const QString &path);
    // The text followed by CR LF.
    ReportError line(const QString &text);
    // The text as it stands, no line end.
    ReportError text(const QString &text);
    ReportError close();

    bool isOpen() const { return m_file != nullptr; }
    const ReportError &error() const { return m_error; }
    QString path() const { return m_path; }

    // The bytes the report file holds for this text.
    static QByteArray encode(QStringView text);

private:
    ReportError fail(int number);

    std::unique_ptr<WholeFile> m_file;
    QString m_path;
    ReportError m_error;
};
