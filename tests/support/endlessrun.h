#pragma once

#include "platform/httpcontrol.h"
#include "platform/task.h"

#include <QElapsedTimer>
#include <QString>
#include <tuple>

// A run that goes on until it is stopped, as a Web Monitor does: a GET of
// one address, a pause, again. Side-by-side tests start it during another
// tool's run and check that the other run ends on its own time.
class EndlessRun final
{
public:
    explicit EndlessRun(QString url, int pauseMs = 1000)
        : m_url(std::move(url))
        , m_pauseMs(pauseMs)
    {
    }

    void start()
    {
        m_stopped = false;
        m_task = loop();
        m_task.start();
    }
    void stop()
    {
        m_stopped = true;
        std::ignore = m_http.setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
    }
    bool running() const { return m_task.isStarted() && !m_task.isDone(); }
    int checks() const { return m_checks; }

private:
    Task<> loop()
    {
        while (!m_stopped) {
            m_http.setURL(m_url);
            const HttpError error = co_await m_http.perform(HttpControl::ActionGet);
            Q_UNUSED(error);
            ++m_checks;
            if (m_stopped)
                break;
            co_await sleepFor(m_pauseMs);
        }
    }

    QString m_url;
    int m_pauseMs;
    bool m_stopped = false;
    int m_checks = 0;
    HttpControl m_http;
    Task<> m_task; // last: ends before the control goes
};
