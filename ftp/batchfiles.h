#pragma once

#include <QString>
#include <QStringList>

// One row of the batch upload list: the file's name, its size text and the
// folder that holds it. The file is the folder, "/" and the name.
struct BatchRow
{
    QString name;
    QString sizeText;
    QString location;

    QString path() const;

    // A row for a file added by hand or by the Generator: the size as
    // "N KB" above 1024 bytes, else "N Bytes".
    static BatchRow forAddedFile(const QString &path);
    // A row for a path of the queue when the window opens: the size with
    // digit groups ("1,536"), empty for an empty or missing file.
    static BatchRow forQueuedFile(const QString &path);

    static QString addedSizeText(qint64 bytes);
    static QString queuedSizeText(qint64 bytes);
    // The path up to, not including, its last "/" ("/" for a file at the
    // root) and the part after it.
    static QString locationOf(const QString &path);
    static QString nameOf(const QString &path);
};

// The batch upload queue: the full local paths of the files queued for
// upload together, in queue order. It lasts for the whole run of the
// program, while the batch window comes and goes; the window lists it when
// it opens and writes its list back on "Cancel".
class BatchFiles final
{
public:
    const QStringList &paths() const { return m_paths; }
    int count() const { return int(m_paths.size()); }
    void append(const QString &path) { m_paths.append(path); }
    void setPaths(const QStringList &paths) { m_paths = paths; }
    void clear() { m_paths.clear(); }

private:
    QStringList m_paths;
};
