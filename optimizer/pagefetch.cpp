#include "optimizer/pagefetch.h"

#include <QScopeGuard>
#include <QTimer>
#include <tuple>

PageFetch::PageFetch(HttpControl &control, Kind kind, int probeLimitMs)
    : m_control(&control)
    , m_kind(kind)
    , m_probeLimit(probeLimitMs)
{
}

PageFetch::~PageFetch()
{
    // Ending the coroutine ends the transfer it awaits.
    m_task.reset();
}

void PageFetch::start()
{
    if (m_task.isValid() || m_done)
        return;
    m_quiet.start();
    m_task = run();
    m_task.start();
}

void PageFetch::fail(const HttpError &error)
{
    if (m_task.isValid() || m_done)
        return;
    m_error = error;
    m_done = true;
}

void PageFetch::cancel(bool giveUp)
{
    if (m_done || !m_task.isValid())
        return;
    m_gaveUp = m_gaveUp || giveUp;
    std::ignore = m_control->setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
}

Task<> PageFetch::run()
{
    HttpControl &http = *m_control;
    QMetaObject::Connection data = connect(&http, &HttpControl::DataArrived, this, &PageFetch::onData);
    auto disconnectData = qScopeGuard([&data] { disconnect(data); });
    // The probe has no watchdog: a server that takes the connection and
    // sends nothing is given up at the time limit.
    QTimer limit;
    if (m_kind == Kind::Probe && m_probeLimit > 0) {
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            std::ignore = m_control->setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
        });
        limit.start(m_probeLimit);
    }
    const HttpError error = co_await http.perform(HttpControl::ActionGet);
    limit.stop();
    disconnectData.dismiss();
    disconnect(data);

    // What the control answered is taken now: once this request has ended,
    // the run may give the control its next one.
    m_statusCode = http.statusCode();
    m_statusLine = http.statusLine();
    m_contentType = http.responseContentType();
    m_error = m_kind == Kind::Probe ? probeVerdict(error) : error;
    m_done = true;
    Q_EMIT ended();
}

void PageFetch::onData(qint64 bytesSoFar, const QByteArray &chunk)
{
    m_quiet.start();
    if (m_kind == Kind::Probe) {
        // The first chunk shows that the page can be had; the rest is not
        // waited for.
        if (!m_answered) {
            m_answered = true;
            std::ignore = m_control->setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
        }
        return;
    }
    m_body.append(chunk);
    m_bytes = bytesSoFar;
    Q_EMIT dataArrived(bytesSoFar);
}

HttpError PageFetch::probeVerdict(const HttpError &error) const
{
    if (m_timedOut && !m_answered)
        return HttpError{HttpControl::ErrCannotConnect, QStringLiteral("The server did not answer in time.")};
    if (m_statusCode >= 400) {
        QString status = m_statusLine.section(u' ', 1);
        if (status.isEmpty())
            status = QString::number(m_statusCode);
        return HttpError{HttpControl::ErrStatus, status};
    }
    if (error.number == HttpControl::ErrInterrupted && m_answered)
        return HttpError{};
    return error;
}
