/*
 * Holds the look of a report as a set of values that are loaded from the registry, completed with
 * defaults and saved back. Reading starts from a full default style and then replaces what the
 * store holds in usable form, so a caller gets a complete style even from an empty store. Paths,
 * the site and the mailbox differ between installations, so they are gathered in ReportDefaults
 * first and passed in. Numbers kept as text go through toInt16(), which sets the rule for what
 * counts as a number.
 */
#include "frame/reportstyle.h"

#include "platform/apppaths.h"
#include "platform/endpoints.h"
#include "platform/registry.h"
#include "platform/services.h"

#include <QUrl>

#include <array>
#include <cmath>

namespace {

// Ties one colour's stored name to its two members and their defaults. The pointers to members let
// defaults() and read() handle the colours in one loop, so a colour added to the table is covered
// by both; save() has its own list and needs the new names too.
struct ColourPair
{
    const char *name; // the value names are this + "HEX" / "DEC"
    QString ReportStyle::*hex;
    QString ReportStyle::*dec;
    const char *defaultHex;
    const char *defaultDec;
};

// Readers ask for "Vlink..."; the store matches names without regard to
// case, so the "VLink..." that save() writes is the same value.
const std::array<ColourPair, 9> COLOUR_PAIRS = {{
    {"BodyText", &ReportStyle::BodyTextHEX, &ReportStyle::BodyTextDEC, "#000000", "0"},
    {"BodyBackground", &ReportStyle::BodyBackgroundHEX, &ReportStyle::BodyBackgroundDEC, "#FFFFFF", "16777215"},
    {"Link", &ReportStyle::LinkHEX, &ReportStyle::LinkDEC, "#0000FF", "16711680"},
    {"Vlink", &ReportStyle::VlinkHEX, &ReportStyle::VlinkDEC, "#800080", "8388736"},
    {"Alink", &ReportStyle::AlinkHEX, &ReportStyle::AlinkDEC, "#FF0000", "255"},
    {"HcellBackground", &ReportStyle::HcellBackgroundHEX, &ReportStyle::HcellBackgroundDEC, "#FF8000", "33023"},
    {"HcellText", &ReportStyle::HcellTextHEX, &ReportStyle::HcellTextDEC, "#FFFFFF", "16777215"},
    {"ScellBackground", &ReportStyle::ScellBackgroundHEX, &ReportStyle::ScellBackgroundDEC, "#FFFFFF", "16777215"},
    {"ScellText", &ReportStyle::ScellTextHEX, &ReportStyle::ScellTextDEC, "#000000", "0"},
}};

// The highest 24-bit colour number, FFFFFF in hexadecimal, and so the upper limit for a stored
// colour.
constexpr int WHITE = 16777215;

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

// A stored flag that is not a number can only come from an outside edit of
// the store; it reads as the default, like an empty one.
QString flag(const Registry &registry, const char *name)
{
    const QString text = registry.setting(latin(name));
    // The stored text itself is returned, not its number: "0" stays "0", while "" and "yes" both
    // give "1".
    return ReportStyle::toInt16(text) ? text : QStringLiteral("1");
}

QString orDefault(const Registry &registry, const char *name, const char *fallback)
{
    // Unlike flag() and size(), this tests only for an empty text; whatever else is stored is
    // returned as it stands.
    const QString text = registry.setting(latin(name));
    return text.isEmpty() ? latin(fallback) : text;
}

// Stored sizes go through a 16-bit number and back, so " 05" reads "5";
// 0 (or empty, or not a number) is the default.
int size(const Registry &registry, const char *name, int fallback)
{
    // A number outside the 16-bit range counts as none: "40000" gives the fallback.
    const int n = ReportStyle::toInt16(registry.setting(latin(name))).value_or(0);
    return n == 0 ? fallback : n;
}

} // namespace

ReportDefaults ReportDefaults::from(const AppPaths &paths, const Endpoints &endpoints, QDate today)
{
    ReportDefaults d;
    d.largePicture = paths.resourceFile(QStringLiteral("masthead.jpg"));
    d.smallPicture = paths.resourceFile(QStringLiteral("smlogo.jpg"));
    d.productSite = endpoints.endpoint(QStringLiteral("ProductSite"));
    d.infoMailbox = endpoints.endpoint(QStringLiteral("InfoMailbox"));
    d.year = today.year();
    return d;
}

QString ReportDefaults::copyrightNotice() const
{
    // The site setting is a whole address; the link needs its scheme, or a
    // browser would take the bare host name for a file beside the report.
    QUrl site(productSite.trimmed());
    // Both parts are tested because a host name followed by a port can parse as a scheme with an
    // empty host. Such a text, like a bare host name, is parsed again with the scheme in front.
    if (site.scheme().isEmpty() || site.host().isEmpty())
        site = QUrl(QStringLiteral("http://") + productSite.trimmed());
    // Only scheme and host are kept; a path, query or port in the setting does not appear in the
    // notice.
    const QString address = site.scheme() + QStringLiteral("://") + site.host();

    QString notice;
    notice += QStringLiteral("Copyright \u00A9 ") + QString::number(year) + QStringLiteral(" Tarnwick<br>\r\n");
    notice += QStringLiteral("All rights reserved.<br>\r\n");
    notice += QStringLiteral("<a href=\"") + address + QStringLiteral("\">") + address + QStringLiteral("</a><br>\r\n");
    notice += QStringLiteral("<a href=\"mailto:") + infoMailbox + QStringLiteral("\">") + infoMailbox
              + QStringLiteral("</a>");
    return notice;
}

// The style that applies when nothing is stored. read() starts from it but names several of the
// same fallbacks again, so a changed default for borders, fonts or sizes has to be changed in both
// places.
ReportStyle ReportStyle::defaults(const ReportDefaults &defaults)
{
    ReportStyle s;
    for (const ColourPair &pair : COLOUR_PAIRS) {
        s.*pair.hex = latin(pair.defaultHex);
        s.*pair.dec = latin(pair.defaultDec);
    }
    s.BorderWidth = QStringLiteral("1");
    s.CellPadding = QStringLiteral("2");
    s.CellSpacing = QStringLiteral("2");
    s.bodyFontName = QStringLiteral("Arial");
    s.bodyFontSize = QStringLiteral("3");
    s.HeaderFontName = QStringLiteral("Arial");
    s.HeaderFontSize = QStringLiteral("4");
    s.StandardFontName = QStringLiteral("Arial");
    s.StandardFontSize = 3;
    s.LargePicture = defaults.largePicture;
    s.UseLargePic = QStringLiteral("1");
    s.SmallPicture = defaults.smallPicture;
    s.UseSmallPic = QStringLiteral("1");
    s.showDate = QStringLiteral("1");
    s.showTime = QStringLiteral("1");
    s.Copyright = defaults.copyrightNotice();
    return s;
}

ReportStyle ReportStyle::read(const Registry &registry, const ReportDefaults &defaults)
{
    // The qualified name is needed because the parameter hides the function of the same name.
    ReportStyle s = ReportStyle::defaults(defaults);
    for (const ColourPair &pair : COLOUR_PAIRS) {
        const QString name = latin(pair.name);
        const QString dec = registry.setting(name + QStringLiteral("DEC"));
        bool ok = false;
        // The number decides for the pair. "16777216" is one above WHITE, so the loop moves on and
        // leaves the default number and the default HEX text together.
        const int number = dec.trimmed().toInt(&ok);
        // An empty DEC, or one that is no colour number, means the pair was
        // never chosen: both members take the default.
        if (dec.isEmpty() || !ok || number < 0 || number > WHITE)
            continue;
        s.*pair.dec = dec;
        s.*pair.hex = registry.setting(name + QStringLiteral("HEX"));
    }
    s.BorderWidth = orDefault(registry, "BorderWidth", "1");
    s.CellPadding = orDefault(registry, "CellPadding", "2");
    s.CellSpacing = orDefault(registry, "CellSpacing", "2");
    s.bodyFontName = orDefault(registry, "bodyFontName", "Arial");
    // The size goes from text to number and back, so the member holds a plain whole number: a
    // stored "3.0" becomes "3".
    s.bodyFontSize = QString::number(size(registry, "bodyFontSize", 3));
    s.HeaderFontName = orDefault(registry, "HeaderFontName", "Arial");
    s.HeaderFontSize = QString::number(size(registry, "HeaderFontSize", 4));
    s.StandardFontName = orDefault(registry, "StandardFontName", "Arial");
    s.StandardFontSize = size(registry, "StandardFontSize", 3);

    // The fallback here is the path already set by defaults(), known only at run time, so an empty
    // value just leaves it alone.
    const QString large = registry.setting(QStringLiteral("LargePicture"));
    if (!large.isEmpty())
        s.LargePicture = large;
    const QString small = registry.setting(QStringLiteral("SmallPicture"));
    if (!small.isEmpty())
        s.SmallPicture = small;
    s.UseLargePic = flag(registry, "UseLargePic");
    s.UseSmallPic = flag(registry, "UseSmallPic");
    s.showDate = flag(registry, "showDate");
    s.showTime = flag(registry, "showTime");

    // The default notice carries the year from ReportDefaults; a stored one is used word for word,
    // with the year it was saved with.
    const QString copyright = registry.setting(QStringLiteral("Copyright"));
    if (!copyright.isEmpty())
        s.Copyright = copyright;
    return s;
}

ReportStyle ReportStyle::read(const Services &services)
{
    return read(services.registry, ReportDefaults::from(services.paths, services.endpoints));
}

// Writes default values as well as chosen ones, so a saved default is from then on a stored value
// and no longer follows a change of the defaults. A member saved empty reads back as its default
// where read() treats empty as missing, as with the pictures and the font names.
bool ReportStyle::save(Registry &registry) const
{
    const std::pair<const char *, QString> values[] = {
        {"BodyTextHEX", BodyTextHEX},
        {"BodyTextDEC", BodyTextDEC},
        {"BodyBackgroundHEX", BodyBackgroundHEX},
        {"BodyBackgroundDEC", BodyBackgroundDEC},
        {"AlinkHEX", AlinkHEX},
        {"AlinkDEC", AlinkDEC},
        {"LinkHEX", LinkHEX},
        {"LinkDEC", LinkDEC},
        {"VLinkHEX", VlinkHEX},
        {"VLinkDEC", VlinkDEC},
        {"BorderWidth", BorderWidth},
        {"CellPadding", CellPadding},
        {"CellSpacing", CellSpacing},
        {"HcellBackgroundHEX", HcellBackgroundHEX},
        {"HcellBackgroundDEC", HcellBackgroundDEC},
        {"HcellTextHEX", HcellTextHEX},
        {"HcellTextDEC", HcellTextDEC},
        {"ScellBackgroundHEX", ScellBackgroundHEX},
        {"ScellBackgroundDEC", ScellBackgroundDEC},
        {"ScellTextHEX", ScellTextHEX},
        {"ScellTextDEC", ScellTextDEC},
        {"bodyFontName", bodyFontName},
        {"HeaderFontName", HeaderFontName},
        {"StandardFontName", StandardFontName},
        {"LargePicture", LargePicture},
        {"UseLargePic", UseLargePic},
        {"SmallPicture", SmallPicture},
        {"UseSmallPic", UseSmallPic},
        {"StandardFontSize", QString::number(StandardFontSize)},
        {"HeaderFontSize", HeaderFontSize},
        {"bodyFontSize", bodyFontSize},
        {"Copyright", Copyright},
        {"showDate", showDate},
        {"showTime", showTime},
    };
    // A failed write does not stop the loop: the remaining values are still tried, and the result
    // is false if at least one failed.
    bool allWritten = true;
    for (const auto &[name, text] : values) {
        if (!registry.saveSetting(latin(name), text))
            allWritten = false;
    }
    return allWritten;
}

// The colour number holds red in its lowest byte, the reverse of the HTML order. 33023 is 0080FF
// in hexadecimal: red FF, green 80, blue 00, which gives "#FF8000". Bits above the lowest 24 are
// masked off.
QString ReportStyle::ColourToHtml(int colourNumber)
{
    const int red = colourNumber & 0xFF;
    const int green = (colourNumber >> 8) & 0xFF;
    const int blue = (colourNumber >> 16) & 0xFF;
    // Width 2 with a zero as filler keeps each part at two digits, so a part of 0 gives "00" and
    // the text has seven characters throughout.
    return QStringLiteral("#%1%2%3")
        .arg(red, 2, 16, QLatin1Char('0'))
        .arg(green, 2, 16, QLatin1Char('0'))
        .arg(blue, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Accepts an optional sign, ASCII digits and at most one decimal point, with blanks around them,
// and rounds to a whole number. Everything else, and a result outside -32768 to 32767, gives no
// value, which leaves the choice of a fallback to the caller.
std::optional<int> ReportStyle::toInt16(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (t[0] == u'+' || t[0] == u'-')
        ++i;
    int digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i].isDigit() && t[i].unicode() < 128)
            ++digits;
        else if (t[i] == u'.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    // A lone sign or point passes the loop above but holds no number.
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value); // the default rounding mode is half to even
    // The range is tested after rounding, so "32767.4" is accepted as 32767, while "32767.5"
    // rounds to 32768 and is refused. The test also keeps the conversion to int within its range.
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return int(rounded);
}
