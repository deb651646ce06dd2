#pragma once

#include <QString>

// How a step ended: number 0 when it went well, else the number of what
// failed with a text the user can read. Like std::error_code it tests true
// when there is an error. Each control has its own numbers (the HTTP
// control's 26002 and 20302, an FTP server's reply code, the report files'
// 53, 61, 75 and 76) and names the type after itself (HttpError, FtpError,
// SmtpError, IcmpError, ReportError, AnalyzerError), so that a declaration
// says whose numbers it holds:
//
//     if (const HttpError error = co_await m_http.perform(HttpControl::ActionGet))
//         co_return error;
//
// The type is [[nodiscard]]: a call whose result is dropped is a warning.
// Where dropping is right (a cancel, whose end the awaited request reports;
// a reset, which cannot fail), the call says so with std::ignore and why.
struct [[nodiscard]] ErrorCode
{
    int number = 0;
    QString description;

    bool failed() const { return number != 0; }
    explicit operator bool() const { return failed(); }
};
