/*
 * Reads the number at the front of a speed or percentage caption, computes load times and page
 * weight from it, and puts each result into one shared number format. Nothing is kept between
 * calls. fileTime takes bytes, while weightCaption and loadLine take bits.
 */
#include "servertools/tuneuptimes.h"

#include <cmath>

namespace {

// The number a caption starts with ("28.8 kbps", "95% of ..."), or -1.
double leadingNumber(const QString &caption)
{
    const QString text = caption.trimmed();
    qsizetype end = 0;
    // A point counts only after a first character, so ".5 kbps" yields an empty text, the
    // conversion fails and the result is -1.
    while (end < text.size() && (text[end].isDigit() || (text[end] == u'.' && end > 0)))
        ++end;
    bool ok = false;
    const double value = text.left(end).toDouble(&ok);
    return ok ? value : -1.0;
}

} // namespace

QString TuneUpTimes::format(double value)
{
    // Infinity and NaN have no whole number to round to, so they leave before llround.
    if (!std::isfinite(value))
        return QStringLiteral(".");
    const bool negative = value < 0;
    // Rounding to tenths before splitting lets the carry reach the whole part: 0.96 becomes 10
    // tenths and prints "1.", while -0.04 becomes 0 and loses its sign.
    const qint64 tenths = std::llround(std::fabs(value) * 10.0);
    const qint64 whole = tenths / 10;
    const qint64 fraction = tenths % 10;
    QString text = negative && tenths != 0 ? QStringLiteral("-") : QString();
    if (whole != 0)
        text += QString::number(whole);
    text += u'.';
    if (fraction != 0)
        text += QString::number(fraction);
    return text;
}

qint64 TuneUpTimes::bitsPerSecond(const QString &speedCaption)
{
    const double kbps = leadingNumber(speedCaption);
    return kbps > 0 ? std::llround(kbps * 1000.0) : 0;
}

double TuneUpTimes::factor(const QString &percentageCaption)
{
    const double percent = leadingNumber(percentageCaption);
    return percent > 0 ? percent / 100.0 : 1.0;
}

qint64 TuneUpTimes::sizeOf(const QString &sizeCell)
{
    bool ok = false;
    const qint64 bytes = sizeCell.toLongLong(&ok);
    return ok && bytes > 0 ? bytes : 0;
}

QString TuneUpTimes::fileTime(qint64 bytes, const QString &speedCaption)
{
    const qint64 speed = bitsPerSecond(speedCaption);
    if (speed <= 0)
        return {};
    // 3600 bytes at "28.8 kbps" are 28800 bits over 28800, shown as "1.".
    return format(double(bytes) * 8.0 / double(speed));
}

QString TuneUpTimes::weightCaption(qint64 bits)
{
    return QStringLiteral("Total Page Weight: ") + format(double(bits) / 8.0 / 1024.0) + u'K';
}

QString TuneUpTimes::loadLine(int row, qint64 bits, double factor)
{
    // at() throws for a row outside 0 to 5. With 28800 bits, row 1 and a factor of 0.5, the time
    // is 2 seconds.
    const Speed &speed = SPEEDS.at(size_t(row));
    return QString::fromLatin1(speed.prefix) + format(double(bits) / (double(speed.bitsPerSecond) * factor))
           + QStringLiteral(" seconds");
}
