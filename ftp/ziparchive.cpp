// The archive service: its callbacks, the listing and the messages. The
// work itself is split by operation: ziparchivecompress.cpp builds archives,
// ziparchiveextract.cpp extracts them.
#include "ftp/ziparchive.h"
#include "ftp/ziparchivesupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/dialogservice.h"

namespace {

constexpr int NAME_BYTES = 256;

void put(QString &line, int column, const QString &text)
{
    line.replace(column - 1, text.size(), text);
}

// Code points that a terminal or a fixed-width font shows two columns wide
// (East Asian Wide and Fullwidth, and the emoji blocks).
constexpr char32_t WIDE[][2] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// The columns one code point takes: combining marks and format characters
// none, wide ones two, the rest one.
int columnsOf(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return 0;
    default:
        break;
    }
    const auto wide = std::find_if(std::begin(WIDE), std::end(WIDE),
                                   [code](const auto &range) { return code <= range[1]; });
    return wide != std::end(WIDE) && code >= (*wide)[0] ? 2 : 1;
}

// The start of text that fits in width columns, padded with blanks to
// exactly width columns; a wide character that would cross the edge is
// left out with what follows, and a surrogate pair is never split.
QString fitColumns(const QString &text, int width)
{
    qsizetype end = 0; // the characters that fit
    int used = 0;
    while (end < text.size()) {
        char32_t code = text[end].unicode();
        qsizetype units = 1;
        if (text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[end], text[end + 1]);
            units = 2;
        }
        const int columns = code < 0x7f ? 1 : columnsOf(code);
        if (used + columns > width)
            break;
        used += columns;
        end += units;
    }
    QString fitted(end + width - used, u' ');
    std::copy(text.begin(), text.begin() + end, fitted.begin());
    return fitted;
}

// Writes the last width characters of the decimal digits into at,
// right-aligned and padded with pad.
void putDigits(char16_t *at, long long value, int width, char16_t pad)
{
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%lld", value);
    for (int k = 0; k < width; ++k) {
        const int from = length - width + k;
        at[k] = from >= 0 ? char16_t(digits[from]) : pad;
    }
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
    m_listing += listingLine(uncompressedSize, day, month, year, hour, minute, text);
    m_listing += u"\r\n";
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
    // The columns after the name are laid out in a line of their own: the
    // name takes 50 columns on screen, which for wide characters are fewer
    // than 50 characters.
    char16_t rest[30];
    std::fill(std::begin(rest), std::end(rest), u' ');
    const auto at = [&rest](int column) { return rest + (column - 51); };
    char sizeText[24];
    const int sizeLength = std::snprintf(sizeText, sizeof sizeText, "%llu", static_cast<unsigned long long>(size));
    for (int k = 0; k < std::min(sizeLength, 7); ++k) // of a longer number the last 7 digits
        at(57)[-k] = char16_t(sizeText[sizeLength - 1 - k]);
    putDigits(at(60), day, 2, u' ');
    *at(62) = u'/';
    putDigits(at(63), month, 2, u'0');
    *at(65) = u'/';
    putDigits(at(66), year % 100, 2, u'0');
    putDigits(at(70), hour, 2, u' ');
    *at(72) = u':';
    putDigits(at(73), minute, 2, u'0');
    QString line = fitColumns(name, 50);
    line.append(reinterpret_cast<const QChar *>(rest), 30);
    return line;
}

