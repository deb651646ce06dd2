/*
 * Builds the whois page and connects it to a WhoisLookup, whose signals fill the answer box.
 * Arriving lines collect in m_pending and reach the box through showPending(), so code that needs
 * the whole answer must go through answer() rather than read the box directly. Print and save take
 * their text from there and hand it to WhoisExport. The registrar buttons use no look-up: they
 * open pages from the endpoints through the shell.
 */
#include "servertools/whoistab.h"

#include "frame/iconlist16.h"
#include "frame/picturebutton.h"
#include "frame/toolcontext.h"
#include "platform/apppaths.h"
#include "platform/popupmenu.h"
#include "platform/shellservice.h"
#include "platform/waitcursor.h"
#include "servertools/whoisexport.h"
#include "servertools/whoislookup.h"
#include "servertools/whoisquery.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString PRODUCT = QStringLiteral("Tarnwick");
constexpr int SHOW_NORMAL = 1;
constexpr int SHOW_NO_ACTIVATE = 4;

} // namespace

WhoisTab::WhoisTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_lookup(new WhoisLookup(context.services.endpoints, this))
{
    setObjectName(QStringLiteral("WhoisTab"));
    const QList<QIcon> icons = IconList16::create();
    // Icon numbers count from 1: number 1 is icons[0], and a number outside the list gives an
    // empty icon instead of an invalid access.
    const auto icon = [&icons](int number) { return number >= 1 && number <= icons.size() ? icons[number - 1] : QIcon(); };

    auto *frame = new QGroupBox(QStringLiteral("Check the domain registry's whois database"), this);
    frame->setObjectName(QStringLiteral("Frame14(12)"));

    auto *domainLabel = new QLabel(
        QStringLiteral("Enter the domain name you wish to check, omitting the http://www. prefix."), frame);
    m_domain = new QLineEdit(frame);
    m_domain->setObjectName(QStringLiteral("tDomain"));
    domainLabel->setBuddy(m_domain);
    m_lookUp = new QPushButton(QStringLiteral("Whois?"), frame);
    m_lookUp->setObjectName(QStringLiteral("bLookUp"));
    // The button becomes the default only through eventFilter(), while the name box has the focus.
    m_lookUp->setAutoDefault(false);

    m_response = new QPlainTextEdit(frame);
    m_response->setObjectName(QStringLiteral("tResponse"));
    m_response->setAccessibleName(QStringLiteral("Whois answer"));
    // Long lines scroll sideways instead of wrapping, which keeps the server's own line layout.
    m_response->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_print = PictureButton::create(frame, QStringLiteral("Command43"), icon(IconList16::Print),
                                    QStringLiteral("Print"));
    m_save = PictureButton::create(frame, QStringLiteral("Command45"), icon(IconList16::Save), QStringLiteral("Save"));

    auto *registrarLabel = new QLabel(
        QStringLiteral("To check via your browser, use the box below, pressing enter when you have finished."), frame);
    registrarLabel->setWordWrap(true);
    m_registrarName = new QLineEdit(frame);
    m_registrarName->setObjectName(QStringLiteral("Text30"));
    registrarLabel->setBuddy(m_registrarName);
    m_registrar = new QToolButton(frame);
    m_registrar->setObjectName(QStringLiteral("Image3"));
    m_registrar->setAutoRaise(true);
    m_registrar->setIcon(icon(IconList16::WebSearch));
    m_registrar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_registrar->setText(QStringLiteral("Check at the domain registrar"));
    m_registrar->setCursor(Qt::PointingHandCursor);
    m_register = new QPushButton(QStringLiteral("Register a domain"), frame);
    m_register->setObjectName(QStringLiteral("Command19"));

    auto *grid = new QGridLayout(frame);
    grid->addWidget(domainLabel, 0, 0, 1, 3);
    grid->addWidget(m_domain, 1, 0, 1, 2);
    grid->addWidget(m_lookUp, 1, 2);
    grid->addWidget(m_response, 2, 0, 1, 3);
    auto *fileButtons = new QHBoxLayout;
    fileButtons->addWidget(m_print);
    fileButtons->addWidget(m_save);
    fileButtons->addStretch();
    grid->addLayout(fileButtons, 3, 0, 1, 3);
    grid->addWidget(registrarLabel, 4, 0, 1, 3);
    grid->addWidget(m_registrarName, 5, 0);
    grid->addWidget(m_registrar, 5, 1);
    grid->addWidget(m_register, 5, 2);
    // The answer's row takes the spare height when the window grows; the other rows keep theirs.
    grid->setRowStretch(2, 1);

    // The shape and its line are placed by hand inside their own area: the
    // main window's load moves the line onto the shape's left edge. They
    // frame nothing of the look-up, so they stay out of sight.
    auto *area = new QWidget(this);
    area->hide();
    area->setMinimumHeight(120);
    m_shape = new QFrame(area);
    m_shape->setObjectName(QStringLiteral("Shape2"));
    m_shape->setFrameShape(QFrame::Box);
    m_shape->setGeometry(24, 8, 360, 100);
    m_line = new QFrame(area);
    m_line->setObjectName(QStringLiteral("Line1"));
    m_line->setFrameShape(QFrame::VLine);
    m_line->setGeometry(200, 8, 2, 100);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addWidget(area);

    m_domain->installEventFilter(this);
    // The copy runs one way: each change of the domain name overwrites the registrar's box, while
    // a name typed there leaves the domain name alone.
    connect(m_domain, &QLineEdit::textChanged, m_registrarName, &QLineEdit::setText);
    connect(m_domain, &QLineEdit::returnPressed, this, &WhoisTab::bLookUp_Click);
    connect(m_lookUp, &QPushButton::clicked, this, &WhoisTab::bLookUp_Click);
    connect(m_print, &QToolButton::clicked, this, &WhoisTab::Command43_Click);
    connect(m_save, &QToolButton::clicked, this, &WhoisTab::Command45_Click);
    connect(m_registrar, &QToolButton::clicked, this, &WhoisTab::Image3_Click);
    connect(m_registrarName, &QLineEdit::returnPressed, this, &WhoisTab::Image3_Click);
    connect(m_register, &QPushButton::clicked, this, &WhoisTab::Command19_Click);

    connect(m_lookup, &WhoisLookup::replaced, this, &WhoisTab::onReplaced);
    connect(m_lookup, &WhoisLookup::appended, this, &WhoisTab::onAppended);
    connect(m_lookup, &WhoisLookup::timedOut, this, &WhoisTab::onTimedOut);
    connect(m_lookup, &WhoisLookup::finished, this, &WhoisTab::onFinished);

    // A look-up waits in events, not on the stack: the program's end only
    // closes its connection, so no "Connection timed out." comes after.
    m_context.shutdown.join(this, [this] { m_lookup->stop(); }, [] { return false; });
}

bool WhoisTab::eventFilter(QObject *watched, QEvent *event)
{
    // While the name has the focus, Enter means "Whois?".
    if (watched == m_domain && event->type() == QEvent::FocusIn)
        m_lookUp->setDefault(true);
    else if (watched == m_domain && event->type() == QEvent::FocusOut)
        m_lookUp->setDefault(false);
    // The filter only watches the focus; the event still goes on to the box, which needs it to
    // show its cursor.
    return QWidget::eventFilter(watched, event);
}

void WhoisTab::bLookUp_Click()
{
    // Once the program's end is requested the look-up has been told to stop, and a new one must
    // not open a connection behind it.
    if (m_context.shutdown.requested())
        return;
    const QString typed = m_domain->text();
    const QString name = WhoisQuery::stripPrefixes(typed);
    // Written back only when something was stripped, since setText() moves the cursor to the end.
    // The change also reaches the registrar's box through textChanged.
    if (name != typed)
        m_domain->setText(name);
    if (const QString problem = WhoisQuery::nameProblem(name); !problem.isEmpty()) {
        m_context.services.dialogs.message(problem, MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    m_lookup->start(name);
}

void WhoisTab::onReplaced(const QString &text)
{
    // Waiting lines belong to the text being replaced. Were they kept, the timer already queued
    // would add them below the new text; with nothing waiting, its call just returns.
    m_pending.clear();
    m_response->setPlainText(text);
}

void WhoisTab::onAppended(const QString &text)
{
    // Lines are gathered and shown once the burst that brought them has
    // been read: one insert per line made a server sending a flood of line
    // ends hold the window for a minute.
    if (m_pending.isEmpty())
        QTimer::singleShot(0, this, &WhoisTab::showPending);
    // Added after the test above, so only the first piece of a burst starts a timer. If 500 lines
    // come before it fires, they are shown by one insert.
    m_pending += text;
}

// Moves the gathered lines into the box. Besides the timer, onFinished() and answer() call it when
// they cannot wait; the timer's later call then finds nothing and returns. It is const so that
// answer() can use it.
void WhoisTab::showPending() const
{
    if (m_pending.isEmpty())
        return;
    // Taking the text also empties m_pending, which lets the next onAppended() start a new timer.
    QString plain = std::exchange(m_pending, {});
    // The box gets plain line feeds; WhoisExport puts the CR back when a file is written.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // This cursor is a copy, moved to the end so that the lines are added there even if the user
    // has clicked or selected elsewhere. Setting it back below makes the view follow the answer.
    QTextCursor cursor = m_response->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(plain);
    m_response->setTextCursor(cursor);
}

void WhoisTab::onTimedOut()
{
    // Dropped so that a queued showPending() cannot put old lines into the box after it is
    // cleared.
    m_pending.clear();
    m_notices.show(m_context.services.dialogs, QStringLiteral("Connection timed out."), MsgIcon::None);
    m_response->clear();
}

void WhoisTab::onFinished()
{
    // The last lines must go in before the cursor moves to the start; shown later by the timer,
    // they would pull the view back to the end.
    showPending();
    // Show the beginning of the answer.
    QTextCursor cursor = m_response->textCursor();
    cursor.movePosition(QTextCursor::Start);
    m_response->setTextCursor(cursor);
}

// Flushes the waiting lines first, so a print or save made during a look-up holds each line
// received so far, even those not yet displayed.
QString WhoisTab::answer() const
{
    showPending();
    return m_response->toPlainText();
}

void WhoisTab::reportWriteFailure(const QString &error)
{
    m_context.services.dialogs.message(QStringLiteral("The file could not be written: ") + error, MsgButtons::Ok,
                                       MsgIcon::Exclamation);
}

// Prints by writing the answer as an HTML page to a fixed resource path and passing that file to
// the shell with the "Print" verb. Each print reuses the same path.
void WhoisTab::Command43_Click()
{
    Services &services = m_context.services;
    const QString path = services.paths.resourceFile(QStringLiteral("whois_tmp.html"));
    QString error;
    {
        // The inner block ends the wait cursor before a failure message is shown.
        const WaitCursor wait;
        error = WhoisExport::writeHtml(path, m_domain->text(), answer());
        // Only a page just written is printed. A failed write can leave an earlier page at this
        // path, and that one must not be sent out in its place.
        if (error.isEmpty())
            services.shell.OpenWithShell(path, SHOW_NO_ACTIVATE, {}, {}, QStringLiteral("Print"));
    }
    if (!error.isEmpty())
        reportWriteFailure(error);
}

void WhoisTab::Command45_Click()
{
    Services &services = m_context.services;
    // Both must be empty for the refusal: a name without an answer can still be saved.
    if (answer().isEmpty() && m_domain->text().isEmpty()) {
        services.dialogs.message(QStringLiteral("There is no data to save..."), MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    PopupMenu &menus = m_context.menus;
    // Stays empty when the menu cannot be restored or nothing is chosen. Neither branch below then
    // runs, so no file is written and no error is shown.
    QString key;
    if (menus.Restore(QStringLiteral("Whois"))) {
        // The menu's position is the lower left corner of the save button, in the window's
        // coordinates.
        const QPoint at = m_save->mapTo(window(), QPoint(0, m_save->height()));
        if (const int chosen = menus.ShowPopupMenu(at.x(), at.y()); chosen > 0)
            key = menus.ItemKey(chosen);
    }
    CommonDialog &dialog = m_context.commonDialog;
    // The dialog object belongs to the context and outlives this call, so the old file name is
    // cleared first. The choice counts only if the dialog is accepted and a name is set, which
    // keeps an empty path away from the writers.
    const auto chooseFile = [&](const char *filter, const char *title) {
        dialog.fileName.clear();
        dialog.filter = QString::fromLatin1(filter);
        dialog.dialogTitle = QString::fromLatin1(title);
        return services.dialogs.showSave(dialog) && !dialog.fileName.isEmpty();
    };
    QString error;
    if (key == QLatin1String("Text")) {
        if (chooseFile("Text only (*.txt)|*.txt", "Save as text."))
            error = WhoisExport::writeText(dialog.fileName, answer());
    } else if (key == QLatin1String("HTML")) {
        if (chooseFile("HTML files (*.htm; *.html)|*.htm; *.html", "Export to HTML.")) {
            // Starts only after the file dialog has closed, so the user never chooses a file under
            // a wait cursor.
            const WaitCursor wait;
            error = WhoisExport::writeHtml(dialog.fileName, m_domain->text(), answer());
        }
    }
    // Reached after a cancelled menu or dialog too, and before a failure is reported.
    m_context.setCaption(PRODUCT);
    if (!error.isEmpty())
        reportWriteFailure(error);
}

void WhoisTab::Image3_Click()
{
    // Read from the registrar's own box, which follows the domain name but may have been edited
    // since. An empty box does nothing, as the address would end without a name.
    const QString name = m_registrarName->text();
    if (name.isEmpty())
        return;
    Services &services = m_context.services;
    const WaitCursor wait;
    const QString page = services.endpoints.endpoint(QStringLiteral("RegistrarDomainPage"));
    services.shell.OpenWithShell(WhoisQuery::registrarAddress(page, name), SHOW_NORMAL, {}, {}, {});
}

// Opens the registration page as it stands in the endpoints; neither name box plays a part.
void WhoisTab::Command19_Click()
{
    Services &services = m_context.services;
    services.shell.OpenWithShell(services.endpoints.endpoint(QStringLiteral("RegisterDomainPage")), SHOW_NORMAL, {},
                                 {}, {});
}
