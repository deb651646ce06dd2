#pragma once

#include <QByteArray>
#include <QChar>
#include <QLocale>
#include <QString>

#include <optional>

// The rules of one ping run: 26 probes, lettered "a" to "z", each carrying
// its letter 64 times, and how their times and the interval are written.
namespace PingProbe {

constexpr int Count = 26;
constexpr int PayloadSize = 64;

QChar letter(int index);
// 0 to 25 for "a" to "z", else -1.
int indexOf(QChar letter);
QByteArray payload(int index);

// Microseconds as seconds in their shortest decimal form with the user's
// separator: 47000 gives "0.047 seconds", 1000000 gives "1 seconds", and a
// loopback round trip of 42 gives "0.000042 seconds".
QString timeTakenText(qint64 microseconds, const QLocale &locale = QLocale());

// The interval box's text as milliseconds: a number with blanks around it
// allowed, rounded half to even, within 0 to 32767. Nothing for an empty
// text; invalid for one that is not a usable interval.
struct Interval
{
    std::optional<int> milliseconds;
    bool invalid = false;
};
Interval parseInterval(const QString &text, const QLocale &locale = QLocale());

} // namespace PingProbe
