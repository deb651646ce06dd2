/*
 * Splits a full path into the folder and name of a list row, joins them again, and words the
 * file's size in one of two ways, depending on how the row came into the list.
 */
#include "ftp/batchfiles.h"

#include <QFileInfo>
#include <QLocale>

QString BatchRow::path() const
{
    // A location of "/" gets no second slash: "/" and "a.txt" give "/a.txt".
    return location.endsWith(u'/') ? location + name : location + u'/' + name;
}

QString BatchRow::locationOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString BatchRow::nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString BatchRow::addedSizeText(qint64 bytes)
{
    // Whole division drops the rest: 1024 gives "1024 Bytes", 1025 gives "1 KB" and 2047 still "1
    // KB".
    if (bytes > 1024)
        return QString::number(bytes / 1024) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" Bytes");
}

QString BatchRow::queuedSizeText(qint64 bytes)
{
    if (bytes <= 0)
        return QString();
    // Digit groups as the user's locale writes them.
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(bytes);
}

BatchRow BatchRow::forAddedFile(const QString &path)
{
    return {nameOf(path), addedSizeText(QFileInfo(path).size()), locationOf(path)};
}

BatchRow BatchRow::forQueuedFile(const QString &path)
{
    const QFileInfo info(path);
    return {nameOf(path), queuedSizeText(info.exists() ? info.size() : 0), locationOf(path)};
}
