/*
 * Converts the figures of a check to cell texts and back, and derives the transfer rate from them.
 * Counts are written and read with grouping on, seconds with grouping off, so a text must be read
 * back with the locale that wrote it.
 */
#include "servertools/webmonitorrates.h"

#include <cmath>

namespace {

QLocale grouping(const QLocale &locale)
{
    // Works on a copy and changes one option, so the caller's locale and its other number options
    // stay as they are.
    QLocale out = locale;
    out.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return out;
}

QLocale plain(const QLocale &locale)
{
    QLocale out = locale;
    out.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return out;
}

} // namespace

namespace WebMonitorRates {

QString groupedCount(qint64 value, const QLocale &locale)
{
    return value == 0 ? QString() : grouping(locale).toString(value);
}

QString secondsText(qint64 microseconds, const QLocale &locale)
{
    return plain(locale).toString(double(microseconds) / 1e6, 'f', QLocale::FloatingPointShortest);
}

qint64 bytesOf(const QString &cell, const QLocale &locale)
{
    bool ok = false;
    const qint64 value = grouping(locale).toLongLong(cell.trimmed(), &ok);
    // The empty cell that groupedCount writes for 0 fails to parse and so comes back as 0.
    return ok && value > 0 ? value : 0;
}

double secondsOf(const QString &cell, const QLocale &locale)
{
    bool ok = false;
    const double value = plain(locale).toDouble(cell.trimmed(), &ok);
    return ok && std::isfinite(value) && value > 0 ? value : 0.0;
}

qint64 rate(qint64 bytes, double seconds)
{
    if (seconds <= 0 || bytes <= 0)
        return 0;
    // The default rounding mode sends halves to the even neighbour.
    return qint64(std::nearbyint(double(bytes) / seconds));
}

QString rateText(qint64 rate, const QLocale &locale)
{
    // Integer division does the cutting: a rate of 1536 gives 150 hundredths, shown as "1.5" once
    // the trailing zero is dropped.
    const qint64 hundredths = rate > 0 ? rate * 100 / 1024 : 0;
    QString kilo = QString::number(hundredths / 100);
    if (const qint64 fraction = hundredths % 100; fraction != 0) {
        // The padding to two digits keeps the place value: 1075 gives 104 hundredths, which must
        // read "1.04" and not "1.4".
        QString digits = QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
        if (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        kilo += locale.decimalPoint() + digits;
    }
    return groupedCount(rate, locale) + QStringLiteral(" Bytes per second (") + kilo + QStringLiteral(" K)");
}

QString bitsText(qint64 rate, const QLocale &locale)
{
    return groupedCount(rate * 8, locale);
}

} // namespace WebMonitorRates
