#pragma once

#include <QDialog>

class AppSettings;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Proxy Settings": whether every HTTP request goes through a proxy, and
// which. Reads the store when it opens; OK stores, Cancel does not. A port
// that is not a whole number from 1 to 65535 is refused at OK, with the
// reason under the port box (portProblem), and nothing is stored.
class ProxyDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxyDialog)

public:
    explicit ProxyDialog(AppSettings &settings, QWidget *parent = nullptr);

    // False when the store could not be written (the dialog stays open).
    bool store();

private:
    void followBox();

    AppSettings &m_store;
    QCheckBox *m_useProxy = nullptr;
    QLabel *m_serverLabel = nullptr;
    QLineEdit *m_server = nullptr;
    QLabel *m_portLabel = nullptr;
    QLineEdit *m_port = nullptr;
    QLabel *m_portProblem = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
