#pragma once

#include "platform/httpcontrol.h"
#include "platform/task.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <utility>

// One request of the Compare run on one of the run's controls. It goes on
// by itself from start() to ended(), so that several go on together while
// the run takes their outcomes in its own order, whenever it gets round to
// each. A GET gathers the whole body chunk by chunk; a probe only finds
// out whether the page can be had: it ends at the first chunk, or at its
// time limit when none has come.
//
// The control is this request's from start() to ended(); destroying the
// request before then cancels its transfer.
class PageFetch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageFetch)

public:
    enum class Kind { Get, Probe };

    // control: set up for the request (address, proxy, headers, limits).
    PageFetch(HttpControl &control, Kind kind, int probeLimitMs = 0);
    ~PageFetch() override;

    void start();
    // Ends the request before it starts, with the error that kept it from
    // being made (a proxy setting that cannot be used). No ended() follows.
    void fail(const HttpError &error);
    // Ends the transfer under way; giveUp: the user gave up waiting for the
    // page, and what has arrived is the page.
    void cancel(bool giveUp = false);

    HttpControl &control() const { return *m_control; }
    bool isDone() const { return m_done; }
    // Since the request started, or since its last chunk.
    qint64 quietMs() const { return m_quiet.isValid() ? m_quiet.elapsed() : 0; }
    qint64 bytes() const { return m_bytes; }

    // The outcome, once done. A probe's error says why the page cannot be
    // had (no answer in time, an error status, no connection); 0 when its
    // first chunk came.
    HttpError error() const { return m_error; }
    bool gaveUp() const { return m_gaveUp; }
    QString contentType() const { return m_contentType; }
    QByteArray takeBody() { return std::exchange(m_body, {}); }

Q_SIGNALS:
    // A GET's body grew to bytesSoFar.
    void dataArrived(qint64 bytesSoFar);
    void ended();

private:
    Task<> run();
    void onData(qint64 bytesSoFar, const QByteArray &chunk);
    HttpError probeVerdict(const HttpError &error) const;

    HttpControl *m_control;
    Kind m_kind;
    int m_probeLimit;
    QElapsedTimer m_quiet;
    QByteArray m_body;
    qint64 m_bytes = 0;
    QString m_contentType;
    int m_statusCode = 0;
    QString m_statusLine;
    HttpError m_error;
    bool m_done = false;
    bool m_gaveUp = false;
    bool m_answered = false; // a probe's first chunk came
    bool m_timedOut = false; // a probe's time limit passed

    Task<> m_task; // last: it ends before the state it uses goes
};
