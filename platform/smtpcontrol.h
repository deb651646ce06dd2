#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/errorcode.h"
#include "platform/task.h"

#include <curl/curl.h>

#include <memory>

class CurlMulti;

// The outcome of a mail: number 0 when the server took it, else one of the
// control's error numbers with a description.
using SmtpError = ErrorCode;

// The SMTP client control: set the server, sender, recipient, subject and
// text, then send. A run awaits perform(ActionSend), which ends when the
// server has taken the message or the sending has failed; meanwhile the
// event loop goes on with the window and every other run. Destroying the
// run that awaits it ends the sending. The message goes out as an RFC 5322 mail (Date, From,
// To, Subject, Message-ID, MIME UTF-8 text, CR LF line ends); STARTTLS is
// used whenever the server offers it.
//
// MailServer is "host", "host:port" or "smtp://host:port" (port 25 unless
// given), or "smtps://host" for TLS from the first byte (port 465).
class SmtpControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmtpControl)

public:
    enum Action { ActionCancel = 0, ActionDisconnect = 2, ActionSend = 3, ActionReset = 4 };

    // The server cannot be reached (name, connection, TLS, time-out).
    static constexpr int ErrCannotConnect = 26002;
    // The server refused the sender, a recipient or the message; the
    // description starts with its reply code, such as "550 ...".
    static constexpr int ErrServerReply = 20152;
    // The sending was ended by ActionCancel.
    static constexpr int ErrInterrupted = 20302;
    // A send was started while this control was still busy.
    static constexpr int ErrBusy = 20100;
    // No sender address: the caller asks the user for one.
    static constexpr int ErrNoSender = 20110;
    // No recipient, or no mail server.
    static constexpr int ErrNoRecipient = 20111;
    static constexpr int ErrNoServer = 20112;
    // A sender or recipient address holding a line break or another control
    // character (it would end up in the headers or the SMTP commands), or
    // a server text that is no host.
    static constexpr int ErrBadAddress = 20113;

    explicit SmtpControl(QObject *parent = nullptr);
    ~SmtpControl() override;

    bool NetLoaded() const { return m_netLoaded; }
    void setNetLoaded(bool loaded) { m_netLoaded = loaded; }

    QString MailServer() const { return m_mailServer; }
    void setMailServer(const QString &server) { m_mailServer = server; }
    QString From() const { return m_from; }
    void setFrom(const QString &from) { m_from = from; }
    // One address, or several separated by commas.
    QString SendTo() const { return m_sendTo; }
    void setSendTo(const QString &to) { m_sendTo = to; }
    QString Subject() const { return m_subject; }
    void setSubject(const QString &subject) { m_subject = subject; }
    QString MessageText() const { return m_messageText; }
    void setMessageText(const QString &text) { m_messageText = text; }

    // 3 sends the message and ends with its outcome once the server has
    // taken it or the sending has failed.
    Task<SmtpError> perform(int action);
    // Starts 3 and returns at once: a refusal (busy, no sender, a bad
    // address or server) as its error, else 0 and finished() follows from
    // the event loop.
    SmtpError start(int action);
    // 0 cancels a sending under way (its end is 20302); 2 ends the
    // connection; 4 clears the sender, recipient, subject and text (the
    // server stays: the callers name it before they reset); 3 starts, as
    // start() does.
    SmtpError setAction(int action);

    bool busy() const { return m_easy != nullptr; }

    // Time limits in seconds: for the connection, and for a sending that
    // moves no data at all.
    void setTimeouts(int connectSeconds, int stallSeconds);

    // The last reply line of the server in the last sending.
    QString lastReply() const { return m_lastReply; }

    // The message as it is handed to the server, for a given moment; the
    // sender and recipients are the validated ones.
    QByteArray composeMessage(const QDateTime &when) const;

    // Checks one address for the envelope: empty text on success, else why
    // it is refused. `address` gets the bare address (the part inside
    // "<...>" when the text carries a display name).
    static QString checkAddress(const QString &text, QString *address = nullptr, QString *displayName = nullptr);

Q_SIGNALS:
    // Once per started sending, from the event loop; request counts the
    // sendings of this control.
    void finished(const SmtpError &error, quint64 request);

private:
    struct EasyDeleter
    {
        void operator()(CURL *e) const { curl_easy_cleanup(e); }
    };
    struct SlistDeleter
    {
        void operator()(curl_slist *l) const { curl_slist_free_all(l); }
    };

    static size_t readCallback(char *buffer, size_t size, size_t count, void *self);
    static size_t headerCallback(char *data, size_t size, size_t count, void *self);
    static int progressCallback(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    SmtpError send();
    void dropTransfer();
    SmtpError serverUrl(QByteArray &url) const;
    void abortTransfer();
    void transferDone(CURL *easy, CURLcode result);
    SmtpError outcome(CURLcode result) const;

    bool m_netLoaded = false;
    QString m_mailServer;
    QString m_from;
    QString m_sendTo;
    QString m_subject;
    QString m_messageText;
    int m_connectTimeout = 30;
    int m_stallTimeout = 60;

    CurlMulti *m_multi = nullptr;
    std::unique_ptr<CURL, EasyDeleter> m_easyHandle;
    std::unique_ptr<curl_slist, SlistDeleter> m_recipients;
    CURL *m_easy = nullptr; // set while a sending runs
    quint64 m_request = 0;
    bool m_cancelled = false;
    CURLcode m_result = CURLE_OK;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

    QByteArray m_payload;
    qsizetype m_sent = 0;
    QString m_lastReply;
    QString m_failedReply; // the first reply of 400 and above
    int m_failedCode = 0;
};
