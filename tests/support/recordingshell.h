/*
 * Stands in for the desktop shell: both overrides append the request to a list and return a preset
 * result, and tests read the lists afterwards.
 */
#pragma once

#include "platform/shellservice.h"

#include <QList>

// A shell that opens nothing: it records every request and answers with the
// result code the test chose (42, success, unless told otherwise).
class RecordingShell final : public ShellService
{
public:
    struct Opened
    {
        QString target;
        QString parameters;
        QString folder;
        QString verb;
        int showCommand = 1;
    };
    struct Started
    {
        QString program;
        QStringList arguments;
    };

    void setResult(int code) { m_result = code; }
    void setStartResult(bool ok) { m_startOk = ok; }
    // This refers to the live list, so copy it if its entries have to outlast clear().
    const QList<Opened> &opened() const { return m_opened; }
    const QList<Started> &started() const { return m_started; }
    // The chosen results stay as they are; just the records go.
    void clear()
    {
        m_opened.clear();
        m_started.clear();
    }

    // The request is recorded even when the preset answer is failure. The third argument is not
    // kept.
    bool startDetached(const QString &program, const QStringList &arguments, const QString &) override
    {
        m_started.append({program, arguments});
        return m_startOk;
    }

protected:
    int execute(const QString &target, const QString &parameters, const QString &folder, const QString &verb,
                int showCommand) override
    {
        m_opened.append({target, parameters, folder, verb, showCommand});
        return m_result;
    }

private:
    int m_result = 42;
    bool m_startOk = true;
    QList<Opened> m_opened;
    QList<Started> m_started;
};
