// The archive service: its callbacks, the listing and the messages. The
// work itself is split by operation: ziparchivecompress.cpp builds archives,
// ziparchiveextract.cpp extracts them.
#include "ftp/ziparchive.h"
#include "ftp/ziparchivesupport.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/dialogservice.h"

namespace {

constexpr int NAME_BYTES = 256;

void put(QString &line, int column, const QString &text)
{
    line.replace(column - 1, text.size(), text);
}

QString lastDigits(qint64 value, int width, QChar pad)
{
    return QString::number(value).rightJustified(width, pad).right(width);
}


} // namespace

ZipArchive::ZipArchive(DialogService &dialogs) : m_dialogs(dialogs) {}

ZipArchive::~ZipArchive() = default;

int ZipArchive::threadCount() const
{
    if (m_threads > 0)
        return m_threads;
    return std::max(1u, std::thread::hardware_concurrency());
}

void ZipArchive::zipMessage(const QString &text)
{
    if (m_zipPrint)
        m_zipPrint(text);
}


void ZipArchive::resetUnzipResults()
{
    m_fileCount = 0;
    m_listedCount = 0;
    m_listing.clear();
    m_messages.clear();
}

void ZipArchive::unzipMessage(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    UnzipPrintCallback(bytes.constData(), bytes.size());
}

void ZipArchive::UnzipPrintCallback(const char *bytes, qsizetype length)
{
    if (!bytes || length <= 0)
        return;
    const auto end = static_cast<const char *>(std::memchr(bytes, 0, size_t(length)));
    m_messages += QString::fromUtf8(bytes, end ? end - bytes : length);
}

int ZipArchive::UnzipReplaceCallback(const char *name)
{
    const QString text = QString::fromUtf8(name, qsizetype(strnlen(name, NAME_BYTES)));
    switch (ZipSupport::ask(m_dialogs, QStringLiteral("Overwrite ") + text + u'?', MsgButtons::YesNoCancel,
                            MsgIcon::None, QStringLiteral("Tarnwick - File already exists"), m_stop)) {
    case MsgAnswer::Yes:
        return ReplaceYes;
    case MsgAnswer::No:
        return ReplaceNo;
    default:
        return ReplaceNone;
    }
}

void ZipArchive::UnzipListCallback(quint64 uncompressedSize, quint64, int, int month, int day, int year,
                                   int hour, int minute, char, const char *name, const char *, quint32, bool)
{
    if (m_listedCount == 0)
        m_listing = listingHeader() + QStringLiteral("\r\n");
    const QString text = name ? QString::fromUtf8(name, qsizetype(strnlen(name, NAME_BYTES))) : QString();
    m_listing += listingLine(uncompressedSize, day, month, year, hour, minute, text) + QStringLiteral("\r\n");
    ++m_listedCount;
}

QString ZipArchive::listingHeader()
{
    QString line(80, u' ');
    put(line, 1, QStringLiteral("Filename:"));
    put(line, 53, QStringLiteral("Size"));
    put(line, 62, QStringLiteral("Date"));
    put(line, 71, QStringLiteral("Time"));
    return line;
}

QString ZipArchive::listingLine(quint64 size, int day, int month, int year, int hour, int minute,
                                const QString &name)
{
    QString line(80, u' ');
    put(line, 1, name.left(50));
    const QString sizeText = QString::number(size).right(7);
    put(line, 58 - int(sizeText.size()), sizeText);
    put(line, 60, lastDigits(day, 2, u' ') + u'/');
    put(line, 63, lastDigits(month, 2, u'0') + u'/');
    put(line, 66, lastDigits(year % 100, 2, u'0'));
    put(line, 70, lastDigits(hour, 2, u' ') + u':');
    put(line, 73, lastDigits(minute, 2, u'0'));
    return line;
}

