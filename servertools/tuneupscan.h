#pragma once

#include <QString>
#include <QStringList>

// Finding the images of a page for Tune Up, as a browser finds them: every
// <img> tag in any letter case, whatever the order of its attributes and
// however its src is written ("src", 'SRC', unquoted, blanks around "=").
// Quoted values may hold ">" without ending the tag; comments are skipped,
// since what stands in them is not on the page. A tag without a src (or
// with an empty one) names no image.
class TuneUpScan final
{
public:
    // Image tags a page may bring; tags after the last one are not listed,
    // so a page of endless tags cannot make a run endless too.
    static constexpr int MAX_IMAGES = 2000;

    // The image addresses in page order, as written in the page (a named
    // image twice gives two entries), at most maxImages of them.
    static QStringList findImages(const QString &page, int maxImages = MAX_IMAGES);

    // The address of an image written as address on the page at pageUrl,
    // resolved as a browser would; empty when the result is not an http
    // or https address (mailto, data, javascript, ftp ...).
    static QString resolve(const QString &pageUrl, const QString &address);
};
