#include "frame/reportwriter.h"

#include "platform/wholefile.h"

#include <algorithm>
#include <cstring>

#include <QDir>
#include <QFileInfo>

namespace ReportFailure {

ReportError make(int number)
{
    ReportError e;
    e.number = number;
    switch (number) {
    case FileNotFound: e.description = QStringLiteral("File not found"); break;
    case DiskFull: e.description = QStringLiteral("Disk full"); break;
    case PathFileAccess: e.description = QStringLiteral("Path/file access error"); break;
    case PathNotFound: e.description = QStringLiteral("Path not found"); break;
    default: e.description = QStringLiteral("Application-defined or object-defined error"); break;
    }
    return e;
}

} // namespace ReportFailure

ReportWriter::ReportWriter() = default;

ReportWriter::~ReportWriter()
{
    // A report never closed (the tool stopped half-way) leaves the earlier
    // file as it was.
    if (m_file)
        m_file->cancel();
}

const ReportError &ReportWriter::fail(int number)
{
    m_error = ReportFailure::make(number);
    if (m_file) {
        m_file->cancel();
        m_file.reset();
    }
    return m_error;
}

const ReportError &ReportWriter::open(const QString &path)
{
    if (m_file)
        m_file->cancel();
    m_file.reset();
    m_error = {};
    m_path = path;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.absoluteDir().exists())
        return fail(ReportFailure::PathNotFound);
    if (info.isDir())
        return fail(ReportFailure::PathFileAccess);
    m_file = std::make_unique<WholeFile>(path);
    // A report is written piece by piece while its tables are made: the
    // disk can take each piece meanwhile, for the sync at the close. A
    // scratch report is not synced.
    m_file->setWriteBehind(!m_scratch);
    m_file->setScratch(m_scratch);
    if (!m_file->open())
        return fail(ReportFailure::PathFileAccess);
    return m_error;
}

namespace {

// Whether every character is below 0x100, four at a time.
bool isLatin1(QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    quint64 high = 0;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 four;
        std::memcpy(&four, p + i, sizeof four);
        high |= four;
    }
    for (; i < n; ++i)
        high |= p[i];
    return (high & 0xFF00FF00FF00FF00ULL) == 0;
}

} // namespace

QByteArray ReportWriter::encode(QStringView text)
{
    // Most report text is Latin-1 through and through: one conversion, not
    // a character at a time (a large page's report is as long as the page).
    if (isLatin1(text))
        return text.toLatin1();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (code < 0x100)
            bytes.append(char(code));
        else
            bytes.append("&#" + QByteArray::number(quint32(code)) + ';');
    }
    return bytes;
}

const ReportError &ReportWriter::text(const QString &text)
{
    if (m_error)
        return m_error;
    if (!m_file)
        return fail(ReportFailure::PathFileAccess);
    const QByteArray bytes = encode(text);
    if (!m_file->write(bytes))
        return fail(m_file->diskFull() ? ReportFailure::DiskFull : ReportFailure::PathFileAccess);
    return m_error;
}

const ReportError &ReportWriter::line(const QString &line)
{
    if (text(line))
        return m_error;
    return text(QStringLiteral("\r\n"));
}

ReportError ReportWriter::close()
{
    if (m_error)
        return m_error;
    if (!m_file)
        return {};
    const bool ok = m_file->commit();
    const bool full = m_file->diskFull();
    m_file.reset();
    if (!ok)
        return fail(full ? ReportFailure::DiskFull : ReportFailure::PathFileAccess);
    return {};
}
