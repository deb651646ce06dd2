/*
 * Builds a modal form over the stored proxy settings and writes them back when OK is pressed. The
 * constructor lays out the widgets, fills them from the store and ties the enabled state of the
 * server and port fields to the check box. OK runs store(), and the dialog closes only when that
 * returns true; otherwise it stays open with what was typed. The settings object is held by
 * reference, so it must outlive the dialog.
 */
#include "app/proxydialog.h"

#include "frame/proxysettings.h"
#include "platform/appsettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

ProxyDialog::ProxyDialog(AppSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_store(settings)
{
    setObjectName(QStringLiteral("proxy"));
    setWindowTitle(QStringLiteral("Proxy Settings"));
    setModal(true);

    m_useProxy = new QCheckBox(QStringLiteral("Use Proxy settings for all HTTP connections?"), this);
    m_useProxy->setObjectName(QStringLiteral("Check1"));
    m_serverLabel = new QLabel(QStringLiteral("Proxy &Server"), this);
    m_serverLabel->setObjectName(QStringLiteral("Label1"));
    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("Text1"));
    m_serverLabel->setBuddy(m_server);
    m_portLabel = new QLabel(QStringLiteral("Proxy &Port"), this);
    m_portLabel->setObjectName(QStringLiteral("Label2"));
    m_port = new QLineEdit(this);
    m_port->setObjectName(QStringLiteral("Text2"));
    m_portLabel->setBuddy(m_port);
    m_portProblem = new QLabel(this);
    m_portProblem->setObjectName(QStringLiteral("portProblem"));
    m_portProblem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_portProblem->setWordWrap(true);
    m_portProblem->hide();
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("Command1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Command2"));

    auto *grid = new QGridLayout;
    grid->addWidget(m_serverLabel, 0, 0);
    grid->addWidget(m_server, 0, 1);
    grid->addWidget(m_portLabel, 1, 0);
    grid->addWidget(m_port, 1, 1);
    grid->addWidget(m_portProblem, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_useProxy);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The fields start enabled and follow the box only when it changes.
    const ProxySettings current = ProxySettings::read(m_store);
    m_server->setText(current.server);
    m_port->setText(current.port);
    connect(m_useProxy, &QCheckBox::toggled, this, &ProxyDialog::followBox);
    // The connection above has to exist by now, because ticking the box is what runs followBox.
    // When the stored proxy is off nothing toggles, so the box is clear while both fields can
    // still be edited.
    if (current.enabled())
        m_useProxy->setChecked(true);

    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (store())
            accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ProxyDialog::followBox()
{
    const bool on = m_useProxy->isChecked();
    m_serverLabel->setEnabled(on);
    m_server->setEnabled(on);
    m_portLabel->setEnabled(on);
    m_port->setEnabled(on);
}

// An empty port passes the check, while a filled one is checked whether or not the box is ticked.
// A refused port returns before anything is written.
bool ProxyDialog::store()
{
    // The port is checked here rather than at the next request, where a
    // bad one could only fail without saying which setting is wrong.
    if (!m_port->text().isEmpty() && !ProxySettings::isValidPort(m_port->text())) {
        m_portProblem->setText(QStringLiteral("The proxy port must be a whole number from 1 to 65535."));
        m_portProblem->show();
        m_port->setFocus();
        m_port->selectAll();
        return false;
    }
    // Clears the message left by an earlier refused attempt.
    m_portProblem->hide();
    ProxySettings s;
    // The proxy counts as on only with the box ticked and both fields filled. Ticked with a server
    // but no port stores "0", yet the server text is still saved below.
    s.useProxy = (m_useProxy->isChecked() && !m_server->text().isEmpty() && !m_port->text().isEmpty())
        ? QStringLiteral("1")
        : QStringLiteral("0");
    s.server = m_server->text();
    s.port = m_port->text();
    if (s.write(m_store))
        return true;
    QMessageBox::warning(this, QStringLiteral("Tarnwick"),
                         QStringLiteral("The proxy settings could not be saved: %1").arg(m_store.errorString()));
    return false;
}
