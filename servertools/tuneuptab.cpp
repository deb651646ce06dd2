#include "servertools/tuneuptab.h"

#include "frame/framebuttons.h"
#include "frame/proxysettings.h"
#include "frame/toolcontext.h"
#include "platform/apppaths.h"
#include "platform/httpcontrol.h"
#include "platform/textcodec.h"
#include "platform/waitcursor.h"
#include "servertools/tuneupscan.h"
#include "servertools/tuneuptimes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString PRODUCT = QStringLiteral("Tarnwick");
constexpr int COL_FILE = 0;
constexpr int COL_SIZE = 1;
constexpr int COL_TIME = 2;
// The scan needs the page's text, not a whole huge download in memory:
// the size still counts every byte, the images are looked for in the
// first part only.
constexpr qsizetype MAX_SCANNED_BYTES = 8 * 1024 * 1024;

// A server that took the connection and then said nothing is there, just
// not answering: "the address was invalid" would send the user hunting for
// a typing error.
const QString MSG_NO_ANSWER =
    QStringLiteral("The server did not answer in time. Please check that it is running, then try again.");

// The HTTP control's 26002 descriptions for a connection that timed out
// and for a server that went silent.
bool isTimeOut(const HttpError &error)
{
    return error.description.contains(QLatin1String("timed out"), Qt::CaseInsensitive)
           || error.description.contains(QLatin1String("stopped sending"), Qt::CaseInsensitive);
}

bool isNumber(const QString &cell)
{
    bool ok = false;
    cell.toLongLong(&ok);
    return ok;
}

// Sizes and times sort as numbers; cells without one ("Unknown", empty)
// come before every number.
class FileRow final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : COL_FILE;
        if (column != COL_SIZE && column != COL_TIME)
            return QTreeWidgetItem::operator<(other);
        const auto value = [column](const QTreeWidgetItem &row) {
            bool ok = false;
            const double v = row.text(column).toDouble(&ok);
            return ok ? v : -1.0;
        };
        return value(*this) < value(other);
    }
};

} // namespace

TuneUpTab::TuneUpTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_http(new HttpControl(this))
{
    setObjectName(QStringLiteral("TuneUpTab"));
    m_http->setObjectName(QStringLiteral("HTTP7"));
    m_context.prepareHttp(*m_http);
    connect(m_http, &HttpControl::DataArrived, this, [this](qint64, const QByteArray &chunk) {
        if (m_keepBody && m_pageBytes.size() < MAX_SCANNED_BYTES)
            m_pageBytes.append(chunk.left(MAX_SCANNED_BYTES - m_pageBytes.size()));
    });

    auto *intro = new QLabel(
        QStringLiteral("Use the 'Tune Up' feature to calculate the overall 'weight' of a page and all it's image "
                       "dependencies. This will help you spot potential problem pages within your site that may need "
                       "additional work to bring them within an acceptable load speed. Simply enter your URL in the "
                       "box below, and press the Start button."),
        this);
    intro->setWordWrap(true);

    m_page = new QLineEdit(QStringLiteral("http://"), this);
    m_page->setObjectName(QStringLiteral("Text18"));
    m_page->setAccessibleName(QStringLiteral("Page URL"));
    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_start->setObjectName(QStringLiteral("Command11"));
    m_start->setAutoDefault(false);

    auto *speedLabel = new QLabel(QStringLiteral("Show file times for modem speeds of "), this);
    speedLabel->setObjectName(QStringLiteral("Label32"));
    m_speed = new QComboBox(this);
    m_speed->setObjectName(QStringLiteral("Combo2"));
    m_speed->addItems({QStringLiteral("14.4 kbps"), QStringLiteral("28.8 kbps"), QStringLiteral("33.6 kbps"),
                       QStringLiteral("56 kbps"), QStringLiteral("64 kbps"), QStringLiteral("128 kbps")});
    speedLabel->setBuddy(m_speed);

    m_files = new QTreeWidget(this);
    m_files->setObjectName(QStringLiteral("ListView7"));
    m_files->setRootIsDecorated(false);
    m_files->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Size"), QStringLiteral("Time")});
    m_files->setAccessibleName(QStringLiteral("Page files"));
    m_files->header()->setSectionsClickable(true);
    // The addresses take the room; sizes and times are short.
    m_files->header()->setStretchLastSection(false);
    m_files->header()->setSectionResizeMode(COL_FILE, QHeaderView::Stretch);
    m_files->setColumnWidth(COL_SIZE, m_files->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16);
    m_files->setColumnWidth(COL_TIME, m_files->fontMetrics().horizontalAdvance(QStringLiteral("00000.0")) + 16);

    m_results = new QGroupBox(QStringLiteral("Total Page Results"), this);
    m_results->setObjectName(QStringLiteral("Frame14(2)"));
    m_percentage = new QComboBox(m_results);
    m_percentage->setObjectName(QStringLiteral("Combo3"));
    m_percentage->addItems({QStringLiteral("100% of quoted speed"), QStringLiteral("95% of quoted speed"),
                            QStringLiteral("90% of quoted speed"), QStringLiteral("85% of quoted speed"),
                            QStringLiteral("80% of quoted speed"), QStringLiteral("75% of quoted speed"),
                            QStringLiteral("70% of quoted speed"), QStringLiteral("60% of quoted speed"),
                            QStringLiteral("50% of quoted speed")});
    m_percentage->setAccessibleName(QStringLiteral("Real speed"));
    auto *explanation = new QLabel(
        QStringLiteral("Few modems can deliver pages at the exact speed they quote due to network bandwidth and "
                       "generally slow connections. If you wish, you can select a 'real' speed from the drop-down "
                       "box."),
        m_results);
    explanation->setWordWrap(true);

    auto *resultsLayout = new QVBoxLayout(m_results);
    resultsLayout->addWidget(m_percentage);
    resultsLayout->addWidget(explanation);
    for (size_t i = 0; i < m_loadLines.size(); ++i) {
        m_loadLines[i] = new QLabel(QString::fromLatin1(TuneUpTimes::SPEEDS[i].prefix), m_results);
        m_loadLines[i]->setObjectName(QStringLiteral("Label30(%1)").arg(i));
        resultsLayout->addWidget(m_loadLines[i]);
    }
    resultsLayout->addStretch();

    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(m_page, 1);
    pageRow->addWidget(m_start);
    pageRow->addWidget(FrameButtons::create(FrameButtons::Group::OpenInBrowser, 4, this));
    auto *speedRow = new QHBoxLayout;
    speedRow->addWidget(speedLabel);
    speedRow->addWidget(m_speed);
    speedRow->addStretch();
    auto *body = new QHBoxLayout;
    body->addWidget(m_files, 2);
    body->addWidget(m_results, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(pageRow);
    layout->addLayout(speedRow);
    layout->addLayout(body, 1);

    m_page->installEventFilter(this);
    // A default button works only in a dialog; in the tab, Enter in the
    // page box is wired to Start itself.
    connect(m_page, &QLineEdit::returnPressed, this, &TuneUpTab::start);
    connect(m_start, &QPushButton::clicked, this, &TuneUpTab::start);
    connect(m_speed, &QComboBox::currentIndexChanged, this, &TuneUpTab::recalculateTimes);
    connect(m_percentage, &QComboBox::currentIndexChanged, this, &TuneUpTab::recalculateLoadLines);
    connect(m_files->header(), &QHeaderView::sectionClicked, this, &TuneUpTab::sortByColumn);

    // The program's end cancels the download under way; the run then
    // unwinds without a word (see start()).
    m_context.shutdown.join(
        this,
        [this] {
            if (m_http->busy())
                m_http->setAction(HttpControl::ActionCancel);
        },
        [this] { return m_running; });
}

bool TuneUpTab::eventFilter(QObject *watched, QEvent *event)
{
    // While the page box has the focus, Enter means Start.
    if (watched == m_page && event->type() == QEvent::FocusIn)
        m_start->setDefault(true);
    else if (watched == m_page && event->type() == QEvent::FocusOut)
        m_start->setDefault(false);
    return QWidget::eventFilter(watched, event);
}

void TuneUpTab::recalculate()
{
    recalculateTimes();
    recalculateLoadLines();
}

void TuneUpTab::start()
{
    // Start stays enabled; a press while a run waits on the network would
    // otherwise clear the list under the run that is filling it.
    if (m_running || m_context.shutdown.requested())
        return;
    DialogService &dialogs = m_context.services.dialogs;
    const QString url = m_page->text();
    if (url.isEmpty() || url == QLatin1String("http://")) {
        dialogs.message(QStringLiteral("You must enter a valid URL."), MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    // An https address is a web address as well.
    if (!url.contains(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.contains(QLatin1String("https://"), Qt::CaseInsensitive)) {
        dialogs.message(QStringLiteral("Your URL must start with 'http://'"), MsgButtons::Ok, MsgIcon::Information);
        return;
    }

    m_running = true;
    HttpError error;
    {
        const WaitCursor wait;
        error = runOver(url);
    }
    m_context.setCaption(PRODUCT);
    // A run cut short by the program's end has nobody left to tell.
    if (error && !m_context.shutdown.requested())
        showFailure(error);
    m_running = false;
}

HttpError TuneUpTab::runOver(const QString &url)
{
    m_http->setNetLoaded(true);
    m_http->setURL(url);
    m_files->clear();
    // The totals of the run before would stand beside a list they do not
    // belong to, were this run to fail.
    m_results->setTitle(QStringLiteral("Total Page Results"));
    for (size_t i = 0; i < m_loadLines.size(); ++i)
        m_loadLines[i]->setText(QString::fromLatin1(TuneUpTimes::SPEEDS[i].prefix));
    m_percentage->setCurrentIndex(0);
    m_pageBytes.clear();

    auto *pageRow = new FileRow(m_files, {m_http->URLPath()});
    resort();
    qint64 size = 0;
    if (const HttpError e = fetch(url, true, size))
        return e;
    pageRow->setText(COL_SIZE, size != 0 ? QString::number(size) : QStringLiteral("Unknown"));
    const QString text = TextCodec::decodePage(m_pageBytes, m_http->responseContentType());
    m_pageBytes = QByteArray();

    // A browser fetches an image once however often the page names it, so
    // each one is listed and weighed once: the first time it is named.
    QList<std::pair<QTreeWidgetItem *, QString>> images;
    QSet<QString> listed;
    for (const QString &address : TuneUpScan::findImages(text)) {
        if (m_context.shutdown.requested())
            return {HttpControl::ErrInterrupted, QStringLiteral("The program is closing.")};
        const QString image = TuneUpScan::resolve(url, address);
        const QString key = image.isEmpty() ? QStringLiteral("written:") + address : image;
        if (listed.contains(key))
            continue;
        listed.insert(key);
        images.append({new FileRow(m_files, {address}), image});
        resort();
        QCoreApplication::processEvents();
    }

    for (const auto &[row, image] : images) {
        // Only web addresses are fetched; any other keeps its row without
        // a size.
        if (image.isEmpty())
            continue;
        if (m_context.shutdown.requested())
            return {HttpControl::ErrInterrupted, QStringLiteral("The program is closing.")};
        if (const HttpError e = fetch(image, false, size))
            return e;
        if (size != 0) {
            row->setText(COL_SIZE, QString::number(size));
            resort();
        }
    }

    recalculateTimes();
    const qint64 bits = totalBits();
    m_results->setTitle(TuneUpTimes::weightCaption(bits));
    recalculateLoadLines();
    return {};
}

HttpError TuneUpTab::fetch(const QString &url, bool page, qint64 &size)
{
    size = 0;
    m_http->setURL(url);
    if (!page) {
        m_http->setURLScheme(QStringLiteral("http"));
        m_context.setCaption(PRODUCT + QStringLiteral(" - retrieving ") + m_http->URL());
    }
    const QString scratch = m_context.services.paths.resourceFile(QStringLiteral("tmp.tmp"));
    m_http->setLocalFile(scratch);
    if (const HttpError e = ProxySettings::apply(*m_http, m_context.services.appSettings))
        return e;
    // The weight of a file is its bytes as stored and sent: a server that
    // compresses on the fly would send fewer, and the decoded count would
    // then be no count of what crossed the network.
    m_http->setOtherHeaders(QStringLiteral("Host: ") + m_http->URLHost() + QStringLiteral("\r\n")
                            + QStringLiteral("Accept-Encoding: identity\r\n"));
    m_keepBody = page;
    const HttpError e = m_http->setAction(HttpControl::ActionGet);
    m_keepBody = false;
    size = QFileInfo(scratch).exists() ? QFileInfo(scratch).size() : 0;
    QFile::remove(scratch);
    QCoreApplication::processEvents();
    return e;
}

void TuneUpTab::showFailure(const HttpError &error)
{
    DialogService &dialogs = m_context.services.dialogs;
    if (error.number == HttpControl::ErrStatus && error.description.contains(QLatin1String("404")))
        dialogs.message(QStringLiteral("This file could not be found. Please try again."), MsgButtons::Ok,
                        MsgIcon::Information);
    else if (error.number == HttpControl::ErrCannotConnect && isTimeOut(error))
        dialogs.message(MSG_NO_ANSWER + QStringLiteral("\n\n") + error.description, MsgButtons::Ok,
                        MsgIcon::Information);
    // The control's own sentence names the limit and where it is set.
    else if (error.number == HttpControl::ErrPageTooLarge)
        dialogs.message(error.description, MsgButtons::Ok, MsgIcon::Information);
    else if (error.number == HttpControl::ErrCannotConnect)
        dialogs.message(QStringLiteral("Sorry, the server address you entered was invalid. Please try again."),
                        MsgButtons::Ok, MsgIcon::Information);
    else
        dialogs.message(QString::number(error.number) + QStringLiteral(", ") + error.description, MsgButtons::Ok,
                        MsgIcon::None);
}

void TuneUpTab::recalculateTimes()
{
    // Always at the full quoted speed: the share of Combo3 is for the
    // page's totals only.
    const QString speed = m_speed->currentText();
    for (int i = 0; i < m_files->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_files->topLevelItem(i);
        const QString size = row->text(COL_SIZE);
        row->setText(COL_TIME, isNumber(size) ? TuneUpTimes::fileTime(TuneUpTimes::sizeOf(size), speed) : QString());
    }
    resort();
}

void TuneUpTab::recalculateLoadLines()
{
    if (m_files->topLevelItemCount() == 0)
        return;
    const qint64 bits = totalBits();
    const double factor = TuneUpTimes::factor(m_percentage->currentText());
    for (size_t i = 0; i < m_loadLines.size(); ++i)
        m_loadLines[i]->setText(TuneUpTimes::loadLine(int(i), bits, factor));
}

qint64 TuneUpTab::totalBits() const
{
    qint64 bytes = 0;
    for (int i = 0; i < m_files->topLevelItemCount(); ++i)
        bytes += TuneUpTimes::sizeOf(m_files->topLevelItem(i)->text(COL_SIZE));
    return bytes * 8;
}

void TuneUpTab::sortByColumn(int column)
{
    // A new column keeps the direction; the same column again flips it.
    if (column == m_sortColumn)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    m_files->header()->setSortIndicatorShown(true);
    m_files->header()->setSortIndicator(m_sortColumn, m_sortOrder);
    resort();
}

void TuneUpTab::resort()
{
    // Once a column was clicked the list stays sorted, also while a run
    // adds and fills rows.
    if (m_sortColumn >= 0)
        m_files->sortItems(m_sortColumn, m_sortOrder);
}
