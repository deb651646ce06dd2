#pragma once

#include <QLocale>
#include <QString>

// The cell texts of a Web Monitor row. Numbers follow the user's locale:
// counts are grouped in thousands, and a zero count is an empty cell, as
// the list has always shown it.
namespace WebMonitorRates {

// 12345 gives "12,345"; 0 gives "".
QString groupedCount(qint64 value, const QLocale &locale = QLocale());
// Microseconds as seconds in their shortest form: 250000 gives "0.25",
// 2000000 gives "2", a quick loopback answer of 1234 gives "0.001234".
QString secondsText(qint64 microseconds, const QLocale &locale = QLocale());

// The byte and time cells read back; a cell that cannot be read counts 0.
qint64 bytesOf(const QString &cell, const QLocale &locale = QLocale());
double secondsOf(const QString &cell, const QLocale &locale = QLocale());

// Bytes per second to the nearest whole number (halves to the even
// neighbour); 0 when no time was measured.
qint64 rate(qint64 bytes, double seconds);

// "12,345 Bytes per second (12.05 K)": the kilobytes are cut, never
// rounded, two digits after the point.
QString rateText(qint64 rate, const QLocale &locale = QLocale());
// The rate times 8, grouped; empty for 0.
QString bitsText(qint64 rate, const QLocale &locale = QLocale());

} // namespace WebMonitorRates
