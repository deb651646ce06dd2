/*
 * Shows a start window with a moving bar while a main window is loaded hidden, then hands over to
 * that window. load() calls the loader it was given, arms m_endOnClose and starts the splash
 * timer, whose tick shows the main window and closes this one. Closing goes through closeEvent(),
 * where m_endOnClose tells a user's early close, which ends the program, from the hand-over. The
 * bar is driven by three timers that start and stop one another around m_barTwips. Clicks on the
 * labels are caught by an event filter and open web pages through the shell service.
 */
#include "app/splashwindow.h"

#include "app/helppages.h"
#include "app/mainwindow.h"
#include "app/menubuilder.h"
#include "app/versionmarker.h"
#include "platform/apppaths.h"
#include "platform/endpoints.h"
#include "platform/services.h"
#include "platform/shellservice.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A twip is 1/1440 inch, so at 96 pixels to the inch a pixel is 15 twips. One bar step of 240
// twips is 16 pixels.
constexpr int TWIPS_PER_PIXEL = 15;
constexpr int SHOW_NORMAL = 1;
// The bar's groove holds a full refill: 21 steps end at 5040 twips.
constexpr int BAR_GROOVE_PIXELS = 5040 / TWIPS_PER_PIXEL;
constexpr int BAR_HEIGHT_PIXELS = 8;

const QString DESCRIPTION = QStringLiteral(
    "Tarnwick - the most comprehensive, powerful and useful set of site management tools available to the "
    "webmaster in a single integrated package.");
const QString FRIENDS = QStringLiteral("Why not tell your friends about Tarnwick - click for details");

} // namespace

// Builds the widgets and sets the timers up, but starts nothing: the loader is only stored here
// and runs in load(). The services are kept by reference and must outlive the window. Ending the
// program means leaving the event loop with code 0 unless setEndProgram() replaces it.
SplashWindow::SplashWindow(Services &services, MainWindowLoader loadMainWindow, SplashTimings timings, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_services(services)
    , m_loadMainWindow(std::move(loadMainWindow))
    , m_endProgram([] { QCoreApplication::exit(0); })
{
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(services.paths.resourceFile(QStringLiteral("logo.png"))));

    auto *banner = new QFrame(this);
    banner->setObjectName(QStringLiteral("splashBanner"));
    // The rule is tied to the object name set above, so the gradient and the orange border stay on
    // the banner; a bare rule would pass on to the labels inside it.
    banner->setStyleSheet(QStringLiteral("#splashBanner { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                         "stop:0 #173a63, stop:1 #4d799f); border-bottom: 4px solid #f08c1e; }"
                                         "#splashBanner QLabel { color: white; background: transparent; }"));
    m_logo = new QLabel(banner);
    m_logo->setObjectName(QStringLiteral("Image1"));
    const QPixmap logo(services.paths.resourceFile(QStringLiteral("logo.png")));
    // A picture that cannot be loaded gives a null pixmap; the label then stays empty and the
    // window opens all the same.
    if (!logo.isNull())
        m_logo->setPixmap(logo.scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_logo->setCursor(Qt::PointingHandCursor);
    auto *title = new QLabel(QStringLiteral("Tarnwick"), banner);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto *version = new QLabel(VersionMarker::versionLabel(), banner);
    m_badge = new QLabel(banner);
    m_badge->setObjectName(QStringLiteral("Image2"));
    const QPixmap badge(services.paths.resourceFile(QStringLiteral("smlogo.jpg")));
    if (!badge.isNull())
        m_badge->setPixmap(badge);
    m_badge->setToolTip(services.endpoints.endpoint(QStringLiteral("ProductSite")));
    m_badge->setCursor(Qt::PointingHandCursor);

    auto *titles = new QVBoxLayout;
    titles->addStretch();
    titles->addWidget(title);
    titles->addWidget(version);
    titles->addStretch();
    auto *badgeColumn = new QVBoxLayout;
    badgeColumn->addWidget(m_badge);
    badgeColumn->addStretch();
    banner->setFixedHeight(128);
    auto *bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(20, 16, 16, 16);
    bannerLayout->addWidget(m_logo);
    bannerLayout->addSpacing(14);
    bannerLayout->addLayout(titles, 1);
    bannerLayout->addLayout(badgeColumn);

    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("Label1"));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignCenter);

    auto *groove = new QFrame(this);
    groove->setObjectName(QStringLiteral("barGroove"));
    // The 4 extra pixels leave 2 on each side of the bar, which is moved to (2, 2) below: the
    // groove is 340 by 12 for a bar of at most 336 by 8.
    groove->setFixedSize(BAR_GROOVE_PIXELS + 4, BAR_HEIGHT_PIXELS + 4);
    groove->setStyleSheet(QStringLiteral("#barGroove { background: #e4e8ee; border: 1px solid #b8c2cf; }"));
    // The bar is in no layout, so setBarWidth() can resize it freely without a layout setting it
    // back.
    m_bar = new QFrame(groove);
    m_bar->setObjectName(QStringLiteral("Picture1"));
    m_bar->setStyleSheet(QStringLiteral("background: #f08c1e;"));
    m_bar->move(2, 2);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    m_strip = new QLabel(this);
    m_strip->setObjectName(QStringLiteral("Label4"));
    m_strip->setAutoFillBackground(true);
    m_strip->setStyleSheet(QStringLiteral("#Label4 { background: #eef2f7; }"));
    m_strip->setCursor(Qt::PointingHandCursor);
    m_link = new QLabel(m_strip);
    m_link->setObjectName(QStringLiteral("Label3"));
    m_link->setToolTip(QStringLiteral("Click for details"));
    m_link->setStyleSheet(QStringLiteral("color: rgb(0, 0, 192); text-decoration: underline;"));
    m_link->setCursor(Qt::PointingHandCursor);
    auto *stripLayout = new QHBoxLayout(m_strip);
    stripLayout->setContentsMargins(8, 8, 8, 8);
    stripLayout->addStretch();
    stripLayout->addWidget(m_link);
    stripLayout->addStretch();

    auto *barRow = new QHBoxLayout;
    barRow->addStretch();
    barRow->addWidget(groove);
    barRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner);
    layout->addSpacing(16);
    layout->addWidget(m_description);
    layout->addSpacing(16);
    layout->addLayout(barRow);
    layout->addSpacing(16);
    layout->addWidget(line);
    layout->addWidget(m_strip);
    m_description->setContentsMargins(24, 0, 24, 0);
    setFixedSize(520, 300);

    // QLabel has no clicked signal, so eventFilter() watches these four for mouse releases. The
    // casts give the list one common element type.
    for (QWidget *w : {static_cast<QWidget *>(m_logo), static_cast<QWidget *>(m_badge),
                       static_cast<QWidget *>(m_link), static_cast<QWidget *>(m_strip)})
        w->installEventFilter(this);

    // These timers repeat by default; a timer that should fire once, such as Timer2, is stopped by
    // its own tick handler.
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(timings.barStep);
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(timings.barStart);
    m_timer3 = new QTimer(this);
    m_timer3->setObjectName(QStringLiteral("Timer3"));
    m_timer3->setInterval(timings.barPause);
    m_splashTimer = new QTimer(this);
    m_splashTimer->setObjectName(QStringLiteral("splashtimer"));
    m_splashTimer->setInterval(timings.splash);
    connect(m_timer1, &QTimer::timeout, this, &SplashWindow::timer1Tick);
    connect(m_timer2, &QTimer::timeout, this, &SplashWindow::timer2Tick);
    connect(m_timer3, &QTimer::timeout, this, &SplashWindow::timer3Tick);
    connect(m_splashTimer, &QTimer::timeout, this, &SplashWindow::splashTimerTick);

    // The window opens with a full bar of 4815 / 15 = 321 pixels; it empties only at Timer3's
    // first tick.
    setBarWidth(BarFullTwips);
}

SplashWindow::~SplashWindow() = default;

// Null before load(), when the loader gave no window, and after the window was deleted, since the
// QPointer clears itself. This class does not own the window.
MainWindow *SplashWindow::mainWindow() const
{
    return m_main;
}

void SplashWindow::load()
{
    // Timer2 and Timer3 run from the start; Timer1 waits for Timer2.
    m_timer2->start();
    // With the default times and a free event loop, Timer1 first ticks after 600 ms, finds the bar
    // full and restarts this pause, so the bar first empties after about 2600 ms.
    m_timer3->start();

    // m_endOnClose is still false while the loader runs. A null result is accepted: the help
    // folder is then not set and the hand-over shows no window.
    m_main = m_loadMainWindow();
    if (m_main)
        m_main->helpPages().setHelpFolder(m_services.paths.resourceFile(QStringLiteral("help")));

    // From here on, closing the splash before it hands over ends the
    // program. (The load ran hidden; what it queued runs once the event
    // loop takes its next turn, with no nested loop here.)
    m_endOnClose = true;

    // The updater only misses the marker when it cannot be written; the
    // program starts all the same. Written once the splash is on screen:
    // the write waits for the disk, and under load that was seconds of no
    // window at all.
    QTimer::singleShot(0, this, [this] {
        // The splash is the context object of this call, so the write is dropped if the splash is
        // destroyed before the event loop gets to it.
        QString error;
        if (!VersionMarker::write(m_services.paths, &error))
            qWarning("The version marker could not be written: %s", qPrintable(error));
    });

    setWindowTitle(QString());
    m_description->setText(DESCRIPTION);
    m_link->setText(FRIENDS);

    // Centres the window in the area the desktop leaves free. For a free area of 1920 by 1040 at
    // the origin the centres are (959, 519) and (259, 149), so the window goes to (700, 370).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Started last, so the time spent loading the main window does not shorten the splash's own
    // time.
    m_splashTimer->start();
}

void SplashWindow::setBarWidth(int twips)
{
    // The exact twips are kept for the next step and for barWidthTwips(); only the drawn width is
    // cut to whole pixels.
    m_barTwips = twips;
    m_bar->resize(twips / TWIPS_PER_PIXEL, BAR_HEIGHT_PIXELS);
}

void SplashWindow::timer1Tick()
{
    // The test comes before the step, so the bar runs past its nominal width: 20 steps from 0 give
    // 4800, still below 4815, and the 21st gives 5040, or 336 pixels. The 22nd tick starts the
    // pause.
    if (m_barTwips < BarFullTwips) {
        setBarWidth(m_barTwips + BarStepTwips);
    } else {
        m_timer3->start();
        m_timer1->stop();
    }
}

void SplashWindow::timer2Tick()
{
    m_timer1->start();
    m_timer2->stop();
}

void SplashWindow::timer3Tick()
{
    m_timer3->stop();
    m_timer1->start();
    setBarWidth(0);
}

void SplashWindow::splashTimerTick()
{
    m_splashTimer->stop();
    // Must be cleared before close(), which runs closeEvent() at once and would otherwise end the
    // program at the hand-over.
    m_endOnClose = false;
    // Shown before the splash closes, so there is a visible window throughout and Qt does not take
    // the splash for the last one closed and quit.
    if (m_main)
        m_main->show();
    Q_EMIT handedOver();
    close();
}

void SplashWindow::closeEvent(QCloseEvent *event)
{
    // Without this a window that is closed but not yet deleted would still get ticks, and the
    // splash timer could show the main window after the user had closed the splash.
    m_timer1->stop();
    m_timer2->stop();
    m_timer3->stop();
    m_splashTimer->stop();
    event->accept();
    // Closed before the main window took over: the user wants no program.
    if (m_endOnClose && m_endProgram)
        m_endProgram();
}

bool SplashWindow::eventFilter(QObject *watched, QEvent *event)
{
    // All events of the watched labels pass here, so the type is tested before the cast to a mouse
    // event.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_logo || watched == m_badge) {
            openPage(QStringLiteral("/"), nullptr);
            return true;
        }
        if (watched == m_link || watched == m_strip) {
            // The link lies inside the strip and both open the same page. Returning true ends the
            // release here, so a click on the link does not go on to the strip and open the page
            // twice. The link shows the wait pointer in either case.
            openPage(QStringLiteral("/partner.html"), m_link);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Opens a page of the product site. A pointerOwner, if given, shows the wait pointer during the
// call and gets the pointing hand back afterwards, not whatever cursor it had before; null leaves
// the pointers alone.
void SplashWindow::openPage(const QString &path, QWidget *pointerOwner)
{
    if (pointerOwner)
        pointerOwner->setCursor(Qt::WaitCursor);
    m_services.shell.OpenWithShell(MenuBuilder::productPage(m_services.endpoints, path), SHOW_NORMAL, QString(),
                                   QString(), QString());
    if (pointerOwner)
        pointerOwner->setCursor(Qt::PointingHandCursor);
}
