/*
 * Composes a plain-text mail from the control's fields and sends it over SMTP with libcurl,
 * without blocking the event loop. send() checks the addresses and the server name, builds the
 * whole message in m_payload and adds a transfer to the CurlMulti object; the static callbacks
 * then feed the payload and note the server's replies. The end arrives in transferDone(), which
 * emits finished() with the outcome and the request's number, and perform() wraps that in a
 * coroutine. A non-null m_easy marks the control as busy, so one mail is under way at a time.
 */
#include "platform/smtpcontrol.h"

#include "platform/curlmulti.h"

#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

#include <cstring>
#include <tuple>

namespace {

// RFC 5322 keeps a line to 998 characters; quoted-printable lines to 76.
constexpr int MAX_LINE = 998;
// The limit includes the "=" of a soft line break, so quotedPrintable() puts at most 75 characters
// before it.
constexpr int QP_LINE = 76;
// Bytes per encoded word: 36 bytes give 48 base64 characters, which with
// "=?UTF-8?B?", "?=" and a header name keep the line under 76 (RFC 2047).
constexpr int WORD_BYTES = 36;

// Counts the C1 range and the Unicode line and paragraph separators as well, since these can also
// break a line when the text is shown or passed on.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

// Lets control characters below 0x20 through, so callers must have dealt with those before; DEL
// (0x7f) counts as not ASCII.
bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// Splits a recipient list at commas outside double quotes.
QStringList splitAddresses(const QString &text)
{
    // The quotes stay in the parts for checkAddress() to strip: "Sales, North" <s>, t gives two
    // parts, not three. After an unclosed quote the rest of the text is one part.
    QStringList parts;
    QString current;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    QStringList result;
    for (const QString &part : std::as_const(parts)) {
        // Blank parts are dropped, so a trailing or doubled comma does no harm.
        if (!part.trimmed().isEmpty())
            result << part.trimmed();
    }
    return result;
}

// RFC 2047 encoded words, cut on character boundaries and folded.
QByteArray encodedWords(const QString &text)
{
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString one = text.at(i);
        // Both halves of a surrogate pair are converted together, as half a pair has no UTF-8 form
        // of its own.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            one += text.at(++i);
        const QByteArray bytes = one.toUtf8();
        // A character is at most 4 bytes and goes into one word whole: with 35 bytes collected, a
        // character of 3 bytes closes the word at 35 and opens the next.
        if (chunk.size() + bytes.size() > WORD_BYTES) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray &word : std::as_const(words)) {
        // The break and blank fold the header; a reader drops the white space between two
        // neighbouring encoded words, so the text joins up again.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + word.toBase64() + "?=";
    }
    return out;
}

// An unstructured header value (the subject): line breaks become blanks, so
// the text can never start a header of its own.
QByteArray unstructured(QString text)
{
    for (QChar &c : text) {
        if (isControl(c) && c != u'\t')
            c = u' ';
    }
    // The 20 characters held back leave room for the header's name: "Subject: " takes 9, so the
    // longest text sent as it is, 977 characters, makes a line of 986.
    if (isAscii(text) && text.size() < MAX_LINE - 20)
        return text.toLatin1();
    return encodedWords(text);
}

QByteArray mailbox(const QString &displayName, const QString &address)
{
    if (displayName.isEmpty())
        return address.toUtf8();
    QByteArray name;
    // Encoded words must stand outside quotes, as RFC 2047 does not let them be decoded within a
    // quoted string.
    if (!isAscii(displayName)) {
        name = encodedWords(displayName);
    } else {
        QString quoted = displayName;
        // Backslashes are doubled first; the other way round, the ones added before the quotes
        // would be doubled too.
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        name = '"' + quoted.toLatin1() + '"';
    }
    return name + " <" + address.toUtf8() + '>';
}

QByteArray crlfLines(const QString &text)
{
    QString normal = text;
    // CR LF is reduced before a single CR, or each CR LF would turn into two line breaks.
    // Non-empty text always comes out ending in CR LF, while empty text stays empty.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QByteArray out = normal.toUtf8();
    out.replace('\n', "\r\n");
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

// RFC 2045 quoted-printable of CR LF text.
QByteArray quotedPrintable(const QByteArray &text)
{
    static const char HEX[] = "0123456789ABCDEF";
    QByteArray out;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines.at(n);
        if (line.endsWith('\r'))
            line.chop(1);
        // Text that ends in a line break leaves an empty last piece after the split; writing it
        // would add a blank line to the mail.
        if (n == lines.size() - 1 && line.isEmpty())
            break;
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line.at(i));
            // A blank or tab at the end of a line is written as =20 or =09, because mail servers
            // may strip trailing white space. The byte 0xC3 becomes =C3.
            const bool last = i == line.size() - 1;
            QByteArray piece;
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, char(c));
            else
                piece = QByteArray{"="} + HEX[c >> 4] + HEX[c & 15];
            // The piece is never split: at column 74, the three characters of "=C3" would reach
            // 77, so the soft break comes first and the piece starts the next line.
            if (column + piece.size() > QP_LINE - 1) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += int(piece.size());
        }
        out += "\r\n";
    }
    return out;
}

QByteArray ehloDomain()
{
    // libcurl greets with the URL's path; a host name of odd characters is
    // left out and libcurl's default stands.
    const QString host = QSysInfo::machineHostName();
    if (host.isEmpty())
        return {};
    for (QChar c : host) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-')
            return {};
    }
    return host.toLatin1();
}

} // namespace

SmtpControl::SmtpControl(QObject *parent)
    : QObject(parent)
    , m_multi(new CurlMulti(this))
{
    // Reports for transfers other than the current one are sorted out in transferDone().
    connect(m_multi, &CurlMulti::finished, this, &SmtpControl::transferDone);
}

SmtpControl::~SmtpControl()
{
    // The callbacks hold a bare pointer to this object, so the transfer must leave the multi
    // handle before the members go.
    if (m_easy)
        m_multi->remove(m_easy);
    m_easy = nullptr;
}

void SmtpControl::setTimeouts(int connectSeconds, int stallSeconds)
{
    // At least one second, because libcurl reads 0 as its own default for connecting and as no
    // limit at all for stalling. A running transfer keeps its old values; the new ones apply from
    // the next send().
    m_connectTimeout = qMax(1, connectSeconds);
    m_stallTimeout = qMax(1, stallSeconds);
}

SmtpError SmtpControl::setAction(int action)
{
    switch (action) {
    case ActionCancel:
        if (m_easy && !m_cancelled) {
            m_cancelled = true;
            // Queued, so that finished() is not emitted while the caller is still inside
            // setAction(). The flag stops a second cancel from queueing another call, and the
            // libcurl callbacks see it even earlier.
            QMetaObject::invokeMethod(this, &SmtpControl::abortTransfer, Qt::QueuedConnection);
        }
        return {};
    case ActionDisconnect:
        // Every mail has a connection of its own, closed with QUIT when the
        // mail is done, so there is nothing left open to end.
        return {};
    case ActionReset:
        if (m_easy)
            std::ignore = setAction(ActionCancel); // the awaiting run gets the end, 20302
        // Clearing the fields does not touch a mail under way, which reads from m_payload. Until
        // the queued abort has run, a new send is still refused as busy.
        m_from.clear();
        m_sendTo.clear();
        m_subject.clear();
        m_messageText.clear();
        return {};
    case ActionSend:
        return start(action);
    default:
        return {ErrBusy, QStringLiteral("Unknown action %1.").arg(action)};
    }
}

// Returns the reason for a refusal, or empty text when the address is accepted. The two outputs
// are written only on acceptance, and either may be null.
QString SmtpControl::checkAddress(const QString &text, QString *address, QString *displayName)
{
    for (QChar c : text) {
        if (isControl(c))
            return QStringLiteral("The address \"%1\" holds a line break or another control character.")
                .arg(QString(text).replace(u'\r', u' ').replace(u'\n', u' '));
    }
    QString bare = text.trimmed();
    QString name;
    // The last "<" starts the address, and nothing but blanks may follow its ">". From "Sales" <s>
    // come the name Sales, without its quotes, and the address s.
    const qsizetype open = bare.lastIndexOf(u'<');
    if (open >= 0) {
        const qsizetype close = bare.indexOf(u'>', open);
        if (close < 0 || !bare.mid(close + 1).trimmed().isEmpty())
            return QStringLiteral("The address \"%1\" is not well formed.").arg(text);
        name = bare.left(open).trimmed();
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2);
        bare = bare.mid(open + 1, close - open - 1).trimmed();
    }
    if (bare.isEmpty())
        return QStringLiteral("The address is empty.");
    // The bare address goes into the envelope between angle brackets: a
    // blank or a bracket would let it carry more than an address.
    for (QChar c : std::as_const(bare)) {
        if (c.isSpace() || c == u'<' || c == u'>')
            return QStringLiteral("The address \"%1\" is not well formed.").arg(text);
    }
    if (address)
        *address = bare;
    if (displayName)
        *displayName = name;
    return {};
}

// Builds headers and body as one block. Recipients that fail the check are skipped here without a
// word, but send() has refused the mail before it comes to that.
QByteArray SmtpControl::composeMessage(const QDateTime &when) const
{
    QString fromAddress;
    QString fromName;
    checkAddress(m_from, &fromAddress, &fromName);
    QList<QByteArray> to;
    for (const QString &part : splitAddresses(m_sendTo)) {
        QString address;
        QString name;
        if (checkAddress(part, &address, &name).isEmpty())
            to << mailbox(name, address);
    }

    const QString domain = fromAddress.contains(u'@') ? fromAddress.section(u'@', -1) : QStringLiteral("localhost");
    const QByteArray body = crlfLines(m_messageText);
    bool plain = true;
    // The pieces still carry their CR, so 997 characters is the longest line that stays plain; one
    // of 998 counts as 999 and switches the body to quoted-printable.
    for (const QByteArray &line : body.split('\n')) {
        if (line.size() > MAX_LINE)
            plain = false;
    }
    for (char c : body) {
        if (static_cast<unsigned char>(c) > 0x7e)
            plain = false;
    }

    QByteArray message;
    // The C locale keeps the day and month names English, as the mail format demands, whatever the
    // user's language.
    message += "Date: " + QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1();
    const int offset = when.offsetFromUtc() / 60;
    // The sign is written apart from the digits, since -30 / 60 is 0 and would lose it. An offset
    // of -12600 seconds is -210 minutes and gives -0330.
    message += QString::asprintf("%c%02d%02d\r\n", offset < 0 ? '-' : '+', qAbs(offset) / 60, qAbs(offset) % 60).toLatin1();
    message += "From: " + mailbox(fromName, fromAddress) + "\r\n";
    // Further recipients go on folded lines of their own, which start with a blank so that they
    // still belong to this header.
    message += "To: " + to.join(",\r\n ") + "\r\n";
    if (!m_subject.isEmpty())
        message += "Subject: " + unstructured(m_subject) + "\r\n";
    message += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@'
               + QUrl::toAce(domain) + ">\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";
    message += plain ? "Content-Transfer-Encoding: 7bit\r\n" : "Content-Transfer-Encoding: quoted-printable\r\n";
    message += "\r\n";
    message += plain ? body : quotedPrintable(body);
    return message;
}

SmtpError SmtpControl::serverUrl(QByteArray &url) const
{
    const QString text = m_mailServer.trimmed();
    if (text.isEmpty())
        return {ErrNoServer, QStringLiteral("No outgoing mail server is set.")};
    for (QChar c : text) {
        if (isControl(c) || c.isSpace())
            return {ErrBadAddress, QStringLiteral("The mail server name \"%1\" is not valid.").arg(text)};
    }
    QUrl parsed(text.contains(QLatin1String("://")) ? text : QStringLiteral("smtp://") + text, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != QLatin1String("smtp") && scheme != QLatin1String("smtps"))
        || !parsed.userInfo().isEmpty() || parsed.hasQuery() || parsed.hasFragment())
        return {ErrBadAddress, QStringLiteral("The mail server name \"%1\" is not valid.").arg(text)};
    if (parsed.path().isEmpty() || parsed.path() == QLatin1String("/")) {
        const QByteArray domain = ehloDomain();
        parsed.setPath(domain.isEmpty() ? QString() : QStringLiteral("/") + QString::fromLatin1(domain));
    }
    url = parsed.toEncoded();
    return {};
}

SmtpError SmtpControl::start(int action)
{
    if (action != ActionSend)
        return {ErrBusy, QStringLiteral("Unknown action %1.").arg(action)};
    if (m_easy)
        return {ErrBusy, QStringLiteral("The control is busy with another message.")};
    return send();
}

// A refused start is returned at once, without waiting for a signal. The number noted after the
// start tells this sending from later ones on the same control.
Task<SmtpError> SmtpControl::perform(int action)
{
    const SmtpError refused = start(action);
    if (refused)
        co_return refused;
    const QPointer<SmtpControl> self(this);
    const quint64 request = m_request;
    // Ended from outside (the run that awaits it was destroyed): the
    // sending goes with it, so the control takes the next message.
    auto dropIfLeft = qScopeGuard([self, request] {
        // After a normal end this does nothing: m_easy is null by then, or belongs to a newer
        // request with another number.
        if (self && self->m_easy && self->m_request == request)
            self->dropTransfer();
    });
    for (;;) {
        const auto done = co_await signalOf(this, &SmtpControl::finished);
        if (!self || !done) {
            dropIfLeft.dismiss();
            co_return SmtpError{ErrInterrupted, QStringLiteral("The control was closed during the sending.")};
        }
        // A finished() of this sending, not of one started after it.
        if (std::get<1>(*done) == request)
            co_return std::get<0>(*done);
    }
}

// Ends the transfer without emitting finished(), as nobody is left to wait for it. The next send()
// sets the cancel flag back.
void SmtpControl::dropTransfer()
{
    m_cancelled = true;
    m_multi->remove(m_easy);
    m_easy = nullptr;
    m_result = CURLE_ABORTED_BY_CALLBACK;
}

SmtpError SmtpControl::send()
{
    // Leftovers of the previous mail must go first: an old cancel flag would stop the new transfer
    // in its callbacks, and an old reply would be reported as its error.
    m_cancelled = false;
    m_result = CURLE_OK;
    m_errorBuffer[0] = 0;
    m_lastReply.clear();
    m_failedReply.clear();
    m_failedCode = 0;

    QString fromAddress;
    if (m_from.trimmed().isEmpty())
        return {ErrNoSender, QStringLiteral("No sender address is set.")};
    if (const QString why = checkAddress(m_from, &fromAddress); !why.isEmpty())
        return {ErrBadAddress, why};
    const QStringList recipients = splitAddresses(m_sendTo);
    if (recipients.isEmpty())
        return {ErrNoRecipient, QStringLiteral("No recipient address is set.")};
    curl_slist *list = nullptr;
    for (const QString &recipient : recipients) {
        QString address;
        if (const QString why = checkAddress(recipient, &address); !why.isEmpty()) {
            // One bad recipient refuses the whole mail, and the list built so far is freed here
            // because m_recipients does not own it yet.
            curl_slist_free_all(list);
            return {ErrBadAddress, why};
        }
        list = curl_slist_append(list, ('<' + address.toUtf8() + '>').constData());
    }
    // libcurl keeps only a pointer to this list, so it must live as long as the transfer. The URL
    // and the sender are copied by libcurl and can be locals.
    m_recipients.reset(list);

    QByteArray url;
    if (const SmtpError error = serverUrl(url))
        return error;

    // Composed in full before the start, so later changes to the fields do not reach the mail and
    // its size can be given to libcurl.
    m_payload = composeMessage(QDateTime::currentDateTime());
    m_sent = 0;

    m_easyHandle.reset(curl_easy_init());
    CURL *easy = m_easyHandle.get();
    if (!easy)
        return {ErrCannotConnect, QStringLiteral("Out of memory")};

    const QByteArray from = '<' + fromAddress.toUtf8() + '>';
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, m_recipients.get());
    // Plain SMTP is upgraded with STARTTLS whenever the server offers it;
    // a server that does not still gets the mail, as mail relays expect.
    curl_easy_setopt(easy, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    // The size must match what readCallback() will deliver in total.
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_payload.size()));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &SmtpControl::readCallback);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &SmtpControl::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &SmtpControl::progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Without this libcurl does not call progressCallback(), and a cancel would not be noticed
    // while no data moves.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // Closes the connection after the mail, which is why ActionDisconnect has nothing to do.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(m_connectTimeout));
    // Together with the next option: a transfer that stays below 1 byte per second for
    // m_stallTimeout seconds ends as timed out.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(m_stallTimeout));
    // libcurl writes into this member during the transfer, and outcome() reads it afterwards.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);

    if (!m_multi->add(easy))
        return {ErrCannotConnect, QStringLiteral("The message could not be started.")};
    // Set only once the transfer has been accepted, so a failed start leaves the control free and
    // uses up no request number.
    m_easy = easy;
    ++m_request;
    return {};
}

// The order matters. A cancel wins even over a transfer that completed before the abort came, and
// success wins over a refusal noted on the way, such as that of STARTTLS. Only then does the
// server's own reply go before libcurl's text.
SmtpError SmtpControl::outcome(CURLcode result) const
{
    if (m_cancelled)
        return {ErrInterrupted, QStringLiteral("The sending was interrupted.")};
    if (result == CURLE_OK)
        return {};
    if (m_failedCode >= 400)
        return {ErrServerReply, m_failedReply};
    QString why = QString::fromUtf8(m_errorBuffer).trimmed();
    if (why.isEmpty())
        why = QString::fromUtf8(curl_easy_strerror(result));
    if (result == CURLE_OPERATION_TIMEDOUT)
        why = QStringLiteral("The mail server did not answer in time (%1).").arg(why);
    return {ErrCannotConnect, why};
}

size_t SmtpControl::readCallback(char *buffer, size_t size, size_t count, void *self)
{
    auto *control = static_cast<SmtpControl *>(self);
    if (control->m_cancelled)
        return CURL_READFUNC_ABORT;
    const qsizetype room = qsizetype(size * count);
    const qsizetype left = control->m_payload.size() - control->m_sent;
    // With 20000 bytes to send and room for 16384, the calls give 16384 and then 3616; a further
    // call gives 0, which tells libcurl that the mail is complete.
    const qsizetype n = qMin(room, left);
    if (n > 0)
        std::memcpy(buffer, control->m_payload.constData() + control->m_sent, size_t(n));
    control->m_sent += n;
    return size_t(n);
}

size_t SmtpControl::headerCallback(char *data, size_t size, size_t count, void *self)
{
    // libcurl hands the server's reply lines to this callback.
    auto *control = static_cast<SmtpControl *>(self);
    const size_t bytes = size * count;
    // The data has no closing NUL, so the length is passed along.
    const QString line = QString::fromUtf8(data, qsizetype(bytes)).trimmed();
    if (line.size() >= 3 && line.at(0).isDigit()) {
        control->m_lastReply = line;
        // The QUIT after a refusal is answered too; the refusal is what
        // the caller needs to hear. The latest one counts: a refused
        // STARTTLS that the session got past is not why a mail failed.
        const int code = line.left(3).toInt();
        if (code >= 400) {
            control->m_failedCode = code;
            control->m_failedReply = line;
        }
    }
    // Any other count would make libcurl end the transfer with a write error.
    return bytes;
}

int SmtpControl::progressCallback(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<SmtpControl *>(self)->m_cancelled ? 1 : 0;
}

void SmtpControl::abortTransfer()
{
    // The transfer that was cancelled may have ended on its own before this
    // queued call came; the next request must not be ended in its place.
    if (!m_easy || !m_cancelled)
        return;
    m_multi->remove(m_easy);
    // Called directly, so that a cancelled sending ends on the same path as one that libcurl
    // finished.
    transferDone(m_easy, CURLE_ABORTED_BY_CALLBACK);
}

void SmtpControl::transferDone(CURL *easy, CURLcode result)
{
    // A report for a handle that is no longer the current one, such as one already dropped, must
    // not end the present mail.
    if (easy != m_easy)
        return;
    m_result = result;
    // Cleared before the signal, so a receiver of finished() can start the next mail straight
    // away.
    m_easy = nullptr;
    Q_EMIT finished(outcome(result), m_request);
}
