#pragma once

#include <QByteArray>
#include <QString>

// A file written whole or not at all: the bytes go to a temporary file
// beside the target, and commit() puts it in place only when every byte
// reached the disk. Any failure (a full disk, a quota, an I/O error) shows
// at the call that met it and leaves the old file as it was.
//
// The temporary file is our own, not QSaveFile's: with its write buffer,
// Qt 6.4 reports a write as done and renames in commit() even when the
// final flush failed, which left users' files empty on a full disk, and its
// commit syncs again after ours, which under disk load could take half a
// second more for nothing. So writes are unbuffered system calls over our
// own buffer, each checked, and commit() syncs once, checks that, and only
// then renames (a download that makes a new file may go without the wait:
// setQuickNewFile). An existing file's permissions carry over; a link is
// written through to the file it points to.
//
// Where the file system has no unnamed temporary files, a save killed
// half-way leaves "<name>.XXXXXX" beside the target; open() removes such
// leftovers of its target once nothing has written to them for minutes.
class WholeFile final
{
public:
    explicit WholeFile(const QString &path);
    ~WholeFile();
    Q_DISABLE_COPY_MOVE(WholeFile)

    // Has the disk begin on each piece as soon as it is written, so that
    // commit() waits less (for files written in pieces over a while, such
    // as reports). Off by default.
    void setWriteBehind(bool on) { m_writeBehind = on; }

    bool open();
    // For downloads: a commit that makes a new file (none was at the target
    // when open() ran, nor is one when commit() runs) puts it in place
    // without waiting for the disk, which then writes it as any file just
    // written; a file that replaces another always waits. Nothing of the
    // user's can be lost that way, and a batch of small downloads does not
    // wait on the disk for each file; a power cut soon after may leave
    // such a new file short, as it leaves any file written then. Errors
    // that a file system reports only at the close still fail the commit.
    // Off by default.
    void setQuickNewFile(bool quick) { m_quickNewFile = quick; }
    // For the program's own scratch files (a temporary report that the
    // next run writes again): the commit puts the file in place without
    // waiting for the disk, whether or not it replaces one. A power cut
    // soon after may leave it short; nothing of the user's is in it. The
    // old file goes just before the new one takes its name, so for that
    // moment there is none. Errors that a file system reports only at the
    // close still fail the commit, and leave the old file. Off by default.
    void setScratch(bool scratch) { m_scratch = scratch; }
    bool write(QByteArrayView bytes);
    // For a reader that can read straight into the file's buffer (one copy
    // fewer than write()): room for up to wanted bytes, *size says how many;
    // nullptr when making room failed. Then filled() with how many bytes
    // went there, before any other call.
    char *room(qsizetype wanted, qsizetype *size);
    void filled(qsizetype size);
    bool commit();
    // Drops what was written; the target stays as it was.
    void cancel();

    bool isOpen() const { return m_open; }
    // The last failure was a full disk or quota.
    bool diskFull() const { return m_diskFull; }
    QString errorString() const { return m_error; }
    QString fileName() const { return m_path; }

    // The whole file in one call. The error names the reason, not the file.
    static bool writeAll(const QString &path, QByteArrayView bytes, QString *error = nullptr);

private:
    bool writeOut(const char *data, qint64 size);
    bool flushBuffer();
    bool fail(const QString &why, bool diskFull);
    bool failErrno(int code);
    void discard();

    QString m_path;        // as given
    QByteArray m_target;   // where the file goes: a link's own file
    QByteArray m_temporary; // the named temporary file, empty while unnamed
    int m_fd = -1;
    qint64 m_written = 0; // bytes written to the temporary file
    bool m_writeBehind = false;
    bool m_unnamed = false;
    qsizetype m_filling = 0;
    bool m_replacing = false;
    bool m_quickNewFile = false;
    bool m_scratch = false;
    QByteArray m_buffer;
    bool m_open = false;
    bool m_diskFull = false;
    QString m_error;
};
