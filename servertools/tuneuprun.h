#pragma once

#include "platform/dialogservice.h"
#include "platform/httpcontrol.h"
#include "platform/task.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

struct Services;

// One Tune Up run: the page fetched, its "<img src" tags listed, each
// image fetched in turn, each file's size as it becomes known. Every
// download waits without holding anything else, so a run in another tab
// neither holds this one nor is held by it. A failure ends the run with
// one message; the first image that fails ends it too.
class TuneUpRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TuneUpRun)

public:
    // One row of the list: the file as the page names it (the page's own
    // path for the first), and its size cell ("Unknown" for an empty page,
    // empty for an image not weighed or empty).
    struct File
    {
        QString name;
        QString size;
    };
    struct Result
    {
        HttpError error;        // 0 when every file was weighed
        bool cancelled = false; // ended by stop(): nothing was shown
    };
    // The message a failed run ends with.
    struct Failure
    {
        QString text;
        MsgIcon icon = MsgIcon::Information;
    };

    // setCaption shows the window's status line ("Tarnwick - retrieving
    // ..." while an image is fetched, "Tarnwick" again at the end).
    TuneUpRun(Services &services, std::function<void(const QString &)> setCaption, QObject *parent = nullptr);
    ~TuneUpRun() override;

    HttpControl &http() { return m_http; }

    // Weighs the page at url and its images; nothing while a run works.
    void start(const QString &url);
    // Ends the run at once, without a word (the program's end);
    // finished() follows from the event loop.
    void stop();
    bool running() const { return m_running; }

    const QList<File> &files() const { return m_files; }

    // What a run that ended with error (while fetching requestedUrl) says.
    static Failure failureFor(const HttpError &error, const QString &requestedUrl);

Q_SIGNALS:
    // files()[index] was added / its size is known.
    void fileListed(int index);
    void sizeKnown(int index);
    // The downloads are over, with the error that ended them (0: every
    // file weighed); a failure's message follows.
    void downloadsOver(const HttpError &error);
    void finished(const TuneUpRun::Result &result);

private:
    struct Fetched
    {
        HttpError error;
        qint64 size = 0;
    };
    Task<> run(QString url);
    Task<HttpError> weigh(QString url);
    Task<Fetched> fetch(QString url, bool page);
    void finish(const Result &result);
    void setCaption(const QString &text) const;

    Services &m_services;
    std::function<void(const QString &)> m_setCaption;
    HttpControl m_http;
    QList<File> m_files;
    QByteArray m_pageBytes;
    QString m_requested; // the address of the download under way
    bool m_keepBody = false;
    bool m_running = false;
    bool m_stopped = false;
    Task<> m_task; // last: ends before what it uses
};
