#include "servertools/pingprobe.h"

#include <cmath>

namespace PingProbe {

QChar letter(int index)
{
    return QChar(u'a' + index);
}

int indexOf(QChar letter)
{
    const int index = letter.unicode() - u'a';
    return index >= 0 && index < Count ? index : -1;
}

QByteArray payload(int index)
{
    return QByteArray(PayloadSize, char('a' + index));
}

QString timeTakenText(qint64 microseconds, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(double(microseconds) / 1e6, 'f', QLocale::FloatingPointShortest)
         + QStringLiteral(" seconds");
}

Interval parseInterval(const QString &text, const QLocale &locale)
{
    if (text.isEmpty())
        return {};
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = locale.toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return {std::nullopt, true};
    // The default rounding mode takes a half to the even neighbour.
    const double rounded = std::nearbyint(value);
    // A number beyond the 16-bit range fails; a negative one is refused by the timer.
    if (rounded < 0 || rounded > 32767)
        return {std::nullopt, true};
    return {int(rounded), false};
}

} // namespace PingProbe
