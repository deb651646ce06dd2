#pragma once

#include <QString>

#include <array>

// The arithmetic of Tune Up: load times of a page's bytes at the modem
// speeds, the page's weight, and the one number format all of them use.
class TuneUpTimes final
{
public:
    struct Speed
    {
        const char *prefix; // 13 characters, padded so the numbers line up
        qint64 bitsPerSecond;
    };
    static constexpr std::array<Speed, 6> SPEEDS{{{"14.4 kbps:   ", 14400},
                                                  {"28.8 kbps:   ", 28800},
                                                  {"33.6 kbps:   ", 33600},
                                                  {"56 kbps:     ", 56000},
                                                  {"64 kbps:     ", 64000},
                                                  {"128 kbps:    ", 128000}}};

    // One decimal, the point always shown and no digit before it when the
    // whole part is 0: .4, 12., and a lone point for 0.
    static QString format(double value);

    // "28.8 kbps" gives 28800; 0 when the text starts with no number.
    static qint64 bitsPerSecond(const QString &speedCaption);
    // "95% of quoted speed" gives 0.95; 1 when the text starts with no
    // number, so a bad caption never divides by nothing.
    static double factor(const QString &percentageCaption);

    // A file's size in bytes as a Size cell shows it; 0 for a cell that
    // holds no number ("Unknown", empty).
    static qint64 sizeOf(const QString &sizeCell);

    // The Time cell of a file of the given size at a speed caption;
    // empty when the speed is unusable.
    static QString fileTime(qint64 bytes, const QString &speedCaption);
    // "Total Page Weight: 2.9K" for the page's bits.
    static QString weightCaption(qint64 bits);
    // The load-time line of one speed row for the page's bits.
    static QString loadLine(int row, qint64 bits, double factor);
};
