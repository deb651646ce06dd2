#pragma once

#include <QString>
#include <QStringList>

// Finding the images of a page for Tune Up. The scan knows only tags that
// start exactly "<img src" (in any letter case): a tag whose first
// attribute is not the source is not an image to it. The address is the
// text between the first two quotes of the tag, single or double; a tag
// without a closing quote (an unquoted address) gives the text up to the
// first blank or the tag's end, so one odd tag never ends the scan.
class TuneUpScan final
{
public:
    // Image rows a page may bring; tags after the last one are not listed,
    // so a page of endless tags cannot make a run endless too.
    static constexpr int MAX_IMAGES = 250;

    // The image addresses in page order, as written in the page (a named
    // image twice gives two entries), at most maxImages of them.
    static QStringList findImages(const QString &page, int maxImages = MAX_IMAGES);

    // The address of an image written as address on the page at pageUrl,
    // resolved as a browser would; empty when the result is not an http
    // or https address (mailto, data, javascript, ftp ...).
    static QString resolve(const QString &pageUrl, const QString &address);
};
