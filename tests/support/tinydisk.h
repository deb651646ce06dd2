#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>

// A small tmpfs mounted for one test, so that writes meet a really full
// disk. Mounting needs root (as in CI); elsewhere ok() is false and the
// test skips.
class TinyDisk final
{
public:
    TinyDisk()
    {
        m_ok = m_dir.isValid()
            && ::mount("tmpfs", m_dir.path().toLocal8Bit().constData(), "tmpfs", 0, "size=256k") == 0;
    }
    ~TinyDisk()
    {
        if (m_ok)
            ::umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    Q_DISABLE_COPY_MOVE(TinyDisk)

    bool ok() const { return m_ok; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Nothing on the disk can be written from now on, also not by root.
    bool makeReadOnly()
    {
        return m_ok
            && ::mount("tmpfs", m_dir.path().toLocal8Bit().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr)
            == 0;
    }

    // Takes every free byte, so the next write of any size fails.
    void fill()
    {
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        const QByteArray byte(1, 'f');
        while (filler.write(byte) == 1) {
        }
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};
