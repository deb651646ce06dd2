/*
 * Carries a listing's text over into an FtpListing and tells whether a remote name can serve as a
 * single local file name.
 */
#include "ftp/ftplistingparser.h"

FtpListing FtpListingParser::parseList(const QString &text)
{
    FtpListing listing;
    listing.Text = text;
    return listing;
}

FtpListing FtpListingParser::parseMachineList(const QString &text)
{
    FtpListing listing;
    listing.Text = text;
    return listing;
}

bool FtpListingParser::isSafeLocalName(const QString &name)
{
    // Both slashes are refused on every platform: "..\a" fails as "../a" does, while "a..b"
    // passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}
