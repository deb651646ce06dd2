#pragma once

#include <QDate>
#include <QString>

#include <optional>

class QColor;

class AppPaths;
class Endpoints;
class Registry;
struct Services;

// What the empty values of the style fall back to, besides the fixed
// defaults: the shipped pictures and the pieces of the default copyright
// notice. from() takes them from the program folder and the endpoints.
struct ReportDefaults
{
    QString largePicture;
    QString smallPicture;
    QString productSite; // the product web site's address, e.g. "https://host"
    QString infoMailbox;
    int year = 0;

    static ReportDefaults from(const AppPaths &paths, const Endpoints &endpoints,
                               QDate today = QDate::currentDate());
    // The notice a report carries while the user has set none.
    QString copyrightNotice() const;
};

// The 34 values under the settings key that decide how every report looks.
// Colours come in pairs: DEC is the colour number (red + 256 x green +
// 65536 x blue) in decimal, HEX the HTML colour text; reports use HEX.
// Every report reads the style afresh; nothing caches it.
struct ReportStyle
{
    QString BodyTextHEX, BodyTextDEC;
    QString BodyBackgroundHEX, BodyBackgroundDEC;
    QString LinkHEX, LinkDEC;
    QString VlinkHEX, VlinkDEC;
    QString AlinkHEX, AlinkDEC;
    QString HcellBackgroundHEX, HcellBackgroundDEC;
    QString HcellTextHEX, HcellTextDEC;
    QString ScellBackgroundHEX, ScellBackgroundDEC;
    QString ScellTextHEX, ScellTextDEC;

    QString BorderWidth;
    QString CellPadding;
    QString CellSpacing;
    QString bodyFontName;
    QString bodyFontSize;
    QString HeaderFontName;
    QString HeaderFontSize;
    QString StandardFontName;
    int StandardFontSize = 3;
    QString LargePicture;
    QString UseLargePic;
    QString SmallPicture;
    QString UseSmallPic;
    QString showDate;
    QString showTime;
    QString Copyright;

    // Every value at its default.
    static ReportStyle defaults(const ReportDefaults &defaults);

    // ReadReportStyle: every value from the store, the default where it is
    // empty (a colour pair with an empty DEC takes both defaults). Reading
    // writes nothing back.
    static ReportStyle read(const Registry &registry, const ReportDefaults &defaults);
    static ReportStyle read(const Services &services);

    // SaveReportSettings: all 34 values, in the fixed order. False when a
    // value could not be written; the others are written all the same.
    bool save(Registry &registry) const;

    // "#RRGGBB" of a colour number 0 to 16777215.
    static QString ColourToHtml(int colourNumber);
    // The colour number of a colour and back (frame_ui: they need Qt Gui).
    static int colourNumber(const QColor &colour);
    static QColor colourFromNumber(int colourNumber);

    // The number check of the style's number fields: a 16-bit whole number,
    // a decimal fraction rounded (half to even); nothing for empty text,
    // letters or a number outside -32768 to 32767.
    static std::optional<int> toInt16(const QString &text);

    bool operator==(const ReportStyle &) const = default;
};
