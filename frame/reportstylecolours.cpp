// The report style's colour numbers as Qt colours: apart from the style
// itself, since they need Qt Gui and the style is read by runs that show
// nothing.
#include "frame/reportstyle.h"

#include <QColor>

int ReportStyle::colourNumber(const QColor &colour)
{
    return colour.red() + 256 * colour.green() + 65536 * colour.blue();
}

QColor ReportStyle::colourFromNumber(int colourNumber)
{
    return QColor(colourNumber & 0xFF, (colourNumber >> 8) & 0xFF, (colourNumber >> 16) & 0xFF);
}
