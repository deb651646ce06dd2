#pragma once

#include "servertools/runnotices.h"

#include <QWidget>

class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class WhoisLookup;
struct ToolContext;

// The Whois tab: asks the whois server about a domain name and shows the
// answer line by line, prints it or saves it as text or HTML, and links to
// the registrar's and the registry's pages. The frame Shape2 and the
// vertical line Line1 are the main window's: its load puts the line at the
// shape's left edge.
class WhoisTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WhoisTab)

public:
    explicit WhoisTab(ToolContext &context, QWidget *parent = nullptr);

    QFrame *shape() const { return m_shape; }
    QFrame *line() const { return m_line; }
    WhoisLookup &lookup() const { return *m_lookup; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bLookUp_Click();
    void Command43_Click();
    void Command45_Click();
    void Image3_Click();
    void Command19_Click();
    void onReplaced(const QString &text);
    void onAppended(const QString &text);
    void onTimedOut();
    void onFinished();
    void showPending() const;
    QString answer() const;
    void reportWriteFailure(const QString &error);

    ToolContext &m_context;
    WhoisLookup *m_lookup = nullptr;
    QLineEdit *m_domain = nullptr;
    QPushButton *m_lookUp = nullptr;
    QPlainTextEdit *m_response = nullptr;
    mutable QString m_pending; // answer lines not shown yet
    QToolButton *m_print = nullptr;
    QToolButton *m_save = nullptr;
    QLineEdit *m_registrarName = nullptr;
    QToolButton *m_registrar = nullptr;
    QPushButton *m_register = nullptr;
    QFrame *m_shape = nullptr;
    QFrame *m_line = nullptr;
    RunNotices m_notices; // last: closes its boxes first
};
