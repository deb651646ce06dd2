#pragma once

#include "platform/textcodec.h"
#include "platform/textfile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// What every harness does with the fuzzer's bytes: take them as they come,
// as text the way the program decodes it, or as a file on disk for the
// readers that open a path.
namespace FuzzInput {

inline QByteArrayView bytes(const uint8_t *data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return TextCodec::decodeTextFile(bytes(data, size));
}

inline QStringList lines(const uint8_t *data, size_t size)
{
    return TextFile::splitLines(text(data, size));
}

// Memory-backed where the system has it: the writers sync every file.
inline QString folder()
{
    static const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
}

// One file per harness process, rewritten for every input.
inline QString file(const uint8_t *data, size_t size, const char *name)
{
    const QString path = folder() + QStringLiteral("/tarnwick-fuzz-%1-%2")
                                                .arg(QString::fromLatin1(name))
                                                .arg(QCoreApplication::applicationPid());
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

} // namespace FuzzInput
