// Longer than most: three sub-tabs of controls are laid out here, each with
// its labels and handlers. Everything that needs no widget (form data,
// profile files, the run and its report) lives in the submission* files.
#include "promotion/submissiontab.h"

#include "frame/framebuttons.h"
#include "frame/linklabel.h"
#include "frame/toolcontext.h"
#include "platform/animationwidget.h"
#include "platform/apppaths.h"
#include "platform/endpoints.h"
#include "promotion/enginecatalogue.h"
#include "promotion/submissionprofilefile.h"
#include "promotion/submissionrun.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Starts each new entry in the URL box: addUrl() and clearSetUp() put it back, so the user types
// only the rest of the address.
const QString URL_PRESET = QStringLiteral("http://");
// The text before the bar is what the dialog shows, the text after it the pattern that filters the
// files. Opening and saving a profile share it.
const QString PROFILE_FILTER = QStringLiteral("Profiles (*.dat)|*.dat");

// Makes a label tied to its control as buddy, which lets accessibility tools name the control by
// the label's text. The control has to exist by then, so the page builders create their controls
// first and lay out the labels afterwards.
QLabel *label(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

// Locked detail boxes show the button face, unlocked ones the window
// background that the labels call highlighted.
void setLocked(QLineEdit *box, bool locked)
{
    // Read-only stops typing but not setText(), so clearSetUp() and applyProfile() can still
    // change a locked box.
    box->setReadOnly(locked);
    QPalette colours = box->palette();
    // The colours come from the application's palette, not from the box: an earlier call may have
    // changed the box's own Base colour, and unlocking could not find the normal background there
    // again.
    const QPalette standard = QApplication::palette(box);
    colours.setColor(QPalette::Base, locked ? standard.color(QPalette::Button) : standard.color(QPalette::Base));
    box->setPalette(colours);
}

// Shared by the phrase list and the URL list. For the phrase "old maps" it gives "Are you sure you
// wish to remove old maps from this list?"
QString askRemove(const QString &text)
{
    return QStringLiteral("Are you sure you wish to remove ") + text + QStringLiteral(" from this list?");
}

} // namespace

// Builds the widgets and ties them to one SubmissionRun kept for the tab's whole life. The widgets
// themselves hold the set-up: ticks, detail boxes and URL rows are read by currentProfile() when
// the user submits or saves, and written by applyProfile() when a profile is opened. Ticking an
// engine unlocks the detail boxes its catalogue block names. The run reports back only through
// signals, which drive the status, progress bar, cursor and animation.
SubmissionTab::SubmissionTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_run(std::make_unique<SubmissionRun>(context))
{
    // Comes before the connections below, because m_status and m_reportFile are receivers there
    // and must already exist.
    buildControls();
    // Joins the program's shutdown with two callbacks: the first ends a run at once, the second
    // tells whether the run is still working.
    m_context.shutdown.join(
        this, [this] { m_run->stopForShutdown(); }, [this] { return m_run->running(); });
    // finished() also comes when there was nothing to do or the run was cancelled, so the button
    // that submit() disabled comes back in those cases too.
    connect(m_run.get(), &SubmissionRun::finished, this, [this] { m_submit->setEnabled(true); });

    connect(m_run.get(), &SubmissionRun::statusChanged, m_status, &QLabel::setText);
    // The maximum is set before the value because QProgressBar ignores a value outside its range:
    // with the range still 0 to 1, a value of 3 out of 10 would be lost. A maximum of 0 is raised
    // to 1, since a range of 0 to 0 would turn the bar into a moving busy indicator.
    connect(m_run.get(), &SubmissionRun::progressChanged, this, [this](int value, int maximum, const QString &percent) {
        m_progress->setMaximum(qMax(1, maximum));
        m_progress->setValue(value);
        m_percent->setText(percent);
    });
    // Qt keeps override cursors on a stack for the whole application, so each busy signal has to
    // be matched by one that ends it. Two in a row with true would leave the hourglass up after a
    // single false.
    connect(m_run.get(), &SubmissionRun::busyChanged, this, [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    // The widget is built hidden and first appears when a run plays it. The clip is opened afresh
    // for each play and closed when the run stops it.
    connect(m_run.get(), &SubmissionRun::animationChanged, this, [this](bool playing) {
        if (playing) {
            m_animation->setVisible(true);
            m_animation->Open(m_context.services.paths.resourceFile(QStringLiteral("filecopy.avi")));
            m_animation->Play();
        } else {
            m_animation->Close();
        }
    });
    // The chosen name stays in the box, so the next submit() passes it on as the report file, and
    // the run, which asks only when that is empty, has no need to ask again.
    connect(m_run.get(), &SubmissionRun::reportFileChosen, m_reportFile, &QLineEdit::setText);
}

// Defined here, where SubmissionRun is a complete type, as deleting it through m_run requires.
// Members are destroyed before the QWidget base, so the run is gone before the base class deletes
// the child widgets.
SubmissionTab::~SubmissionTab() = default;

void SubmissionTab::buildControls()
{
    setObjectName(QStringLiteral("SubmissionTab"));

    // The pages are created without a parent; addTab() hands them to the tab widget, which then
    // owns them.
    m_subTabs = new QTabWidget(this);
    m_subTabs->setObjectName(QStringLiteral("SSTab5"));
    m_subTabs->addTab(buildOptionsPage(), QStringLiteral("Submission Options"));
    m_subTabs->addTab(buildDetailsPage(), QStringLiteral("Your Details"));
    m_subTabs->addTab(buildUrlsPage(), QStringLiteral("URLs"));
    // The page builders create m_hints and the three frames, so these calls have to follow the
    // addTab() lines.
    LinkLabel::coolOver(m_subTabs, {m_hints});
    LinkLabel::coolOver(m_subTabs->tabBar(), {m_hints});
    for (QGroupBox *frame : {m_resultsFrame, m_detailsFrame, m_urlsFrame})
        LinkLabel::coolOver(frame, {m_hints});

    m_submit = new QPushButton(QStringLiteral("Submit"), this);
    m_submit->setObjectName(QStringLiteral("Command12"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Command13"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // The percentage stands in its own label, m_percent, which takes the text the run sends with
    // each progress signal.
    m_progress->setTextVisible(false);
    // A range of 0 to 1 with value 0 shows an empty bar while idle; 0 to 0 would show the busy
    // indicator.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setAccessibleName(QStringLiteral("Submission progress"));
    m_percent = new QLabel(QStringLiteral("0%"), this);
    m_percent->setObjectName(QStringLiteral("Label6"));
    m_status = new QLabel(QStringLiteral("Idle"), this);
    m_status->setObjectName(QStringLiteral("Label28"));
    m_animation = new AnimationWidget(this);
    m_animation->setObjectName(QStringLiteral("Animation2"));
    m_animation->setVisible(false);

    m_loadProfile = new QPushButton(QStringLiteral("Load Profile"), this);
    m_loadProfile->setObjectName(QStringLiteral("Command4"));
    m_loadProfile->setToolTip(QStringLiteral("Load a saved profile."));
    m_saveProfile = new QPushButton(QStringLiteral("Save Profile"), this);
    m_saveProfile->setObjectName(QStringLiteral("Command5"));
    m_saveProfile->setToolTip(QStringLiteral("Save this profile."));
    m_scheduler = new QPushButton(QStringLiteral("Launch Scheduler"), this);
    // The button gets no click handler here; it is only marked, and schedulerButton() hands it
    // out.
    FrameButtons::mark(m_scheduler, FrameButtons::Group::LaunchScheduler, 2);

    connect(m_submit, &QPushButton::clicked, this, &SubmissionTab::submit);
    connect(m_cancel, &QPushButton::clicked, this, &SubmissionTab::cancel);
    connect(m_loadProfile, &QPushButton::clicked, this, &SubmissionTab::openProfile);
    connect(m_saveProfile, &QPushButton::clicked, this, &SubmissionTab::saveProfile);

    auto *runRow = new QHBoxLayout;
    runRow->addWidget(m_submit);
    runRow->addWidget(m_cancel);
    runRow->addWidget(m_animation);
    // The stretch factor gives the row's spare width to the progress bar.
    runRow->addWidget(m_progress, 1);
    runRow->addWidget(m_percent);
    runRow->addWidget(m_status);
    auto *profileRow = new QHBoxLayout;
    profileRow->addWidget(m_loadProfile);
    profileRow->addWidget(m_saveProfile);
    profileRow->addStretch(1);
    profileRow->addWidget(m_scheduler);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_subTabs, 1);
    layout->addLayout(runRow);
    layout->addLayout(profileRow);
}

// Lays out the engine list, the hints link and the results options. It also creates m_hints and
// m_resultsFrame, which buildControls() uses as soon as the pages are in place.
QWidget *SubmissionTab::buildOptionsPage()
{
    auto *page = new QWidget;
    m_engines = new QListWidget(page);
    m_engines->setObjectName(QStringLiteral("List2"));
    // The list keeps itself sorted as addEngine() fills it, and currentProfile() collects the
    // ticked names from top to bottom, so the run takes the engines in sorted order, not in the
    // order they were added.
    m_engines->setSortingEnabled(true);
    auto *prompt = label(QStringLiteral("Please select the engines you wish to submit to."), m_engines, page);
    // itemChanged comes for ticks set by code as well as by the user, so tickAll() and
    // applyProfile() unlock detail boxes without calling unlockFor() themselves.
    connect(m_engines, &QListWidget::itemChanged, this, &SubmissionTab::engineChanged);

    m_all = new QPushButton(QStringLiteral("All"), page);
    m_all->setObjectName(QStringLiteral("Command24"));
    m_reset = new QPushButton(QStringLiteral("Reset"), page);
    m_reset->setObjectName(QStringLiteral("Command25"));
    connect(m_all, &QPushButton::clicked, this, &SubmissionTab::tickAll);
    connect(m_reset, &QPushButton::clicked, this, &SubmissionTab::untickAll);

    // Slashes at the end of the configured address are cut off so that the page name below, which
    // brings its own, is joined by exactly one: an address ending in "//" loses both. The loop
    // also ends on an empty address, which ends with nothing.
    QString site = m_context.services.endpoints.endpoint(QStringLiteral("ProductSite"));
    while (site.endsWith(u'/'))
        site.chop(1);
    m_hints = new LinkLabel(m_context.services.shell, QStringLiteral("Label51"),
                            QStringLiteral("Get the latest search engine hints and tips from our web site."),
                            site + QStringLiteral("/faq2.html"), QString(), page);

    m_resultsFrame = new QGroupBox(QStringLiteral("Results Options"), page);
    m_resultsFrame->setObjectName(QStringLiteral("Frame14(3)"));
    m_reportConfig = new QPushButton(QStringLiteral("Edit Report Configuration"), m_resultsFrame);
    // Like the scheduler button, this one is only marked and then handed out by
    // reportConfigButton().
    FrameButtons::mark(m_reportConfig, FrameButtons::Group::EditReportConfiguration, 1);
    m_view = new QCheckBox(QStringLiteral("View results in browser"), m_resultsFrame);
    m_view->setObjectName(QStringLiteral("Check6"));
    m_print = new QCheckBox(QStringLiteral("Print results immediately"), m_resultsFrame);
    m_print->setObjectName(QStringLiteral("Check5"));
    m_reportFile = new QLineEdit(m_resultsFrame);
    m_reportFile->setObjectName(QStringLiteral("Text21"));
    m_reportFile->setToolTip(QStringLiteral("Enter filename to save your results."));
    m_browseReport = new QToolButton(m_resultsFrame);
    m_browseReport->setObjectName(QStringLiteral("Command14"));
    m_browseReport->setToolTip(QStringLiteral("Browse your hard disk"));
    m_browseReport->setAccessibleName(QStringLiteral("Browse your hard disk"));
    m_browseReport->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    connect(m_browseReport, &QToolButton::clicked, this, &SubmissionTab::chooseReportFile);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(label(QStringLiteral("Save results as "), m_reportFile, m_resultsFrame));
    fileRow->addWidget(m_reportFile, 1);
    fileRow->addWidget(m_browseReport);
    auto *results = new QVBoxLayout(m_resultsFrame);
    results->addWidget(m_reportConfig, 0, Qt::AlignLeft);
    results->addWidget(m_view);
    results->addWidget(m_print);
    results->addLayout(fileRow);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_all);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(m_engines, 1);
    listRow->addLayout(buttons);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(prompt);
    layout->addLayout(listRow, 1);
    layout->addWidget(m_hints);
    layout->addWidget(m_resultsFrame);
    return page;
}

// Makes one detail box inside m_detailsFrame, which must exist by then. A box starts locked and
// opens only when a ticked engine's block names its detail.
QLineEdit *SubmissionTab::detailBox(const QString &name, const QString &accessible)
{
    auto *box = new QLineEdit(m_detailsFrame);
    box->setObjectName(name);
    box->setAccessibleName(accessible);
    setLocked(box, true);
    return box;
}

QWidget *SubmissionTab::buildDetailsPage()
{
    auto *page = new QWidget;
    // Created first because detailBox() takes it as the parent of every box below.
    m_detailsFrame = new QGroupBox(page);
    m_detailsFrame->setObjectName(QStringLiteral("Frame14(6)"));
    auto *explanation = new QLabel(
        QStringLiteral("Certain search engines require additional information from you in order to complete the "
                       "submission process. Tarnwick has automatically detected which information is needed by your "
                       "chosen sites. You only need to enter information in the highlighted fields."),
        m_detailsFrame);
    explanation->setWordWrap(true);

    m_firstName = detailBox(QStringLiteral("Text7"), QStringLiteral("First Name"));
    m_surname = detailBox(QStringLiteral("Text8"), QStringLiteral("Surname"));
    m_email = detailBox(QStringLiteral("Text9"), QStringLiteral("Email address"));
    m_street = detailBox(QStringLiteral("Text10"), QStringLiteral("Street"));
    m_city = detailBox(QStringLiteral("Text11"), QStringLiteral("City"));
    m_state = detailBox(QStringLiteral("Text12"), QStringLiteral("State/County"));
    m_zip = detailBox(QStringLiteral("Text1"), QStringLiteral("Zip"));
    m_phone = detailBox(QStringLiteral("Text15"), QStringLiteral("Phone"));
    m_fax = detailBox(QStringLiteral("Text13"), QStringLiteral("Fax"));
    m_company = detailBox(QStringLiteral("Text16"), QStringLiteral("Company/Site Name"));

    // Column 0 holds the labels from the street row down. The two names and the email address
    // instead have their labels above them in columns 1 to 3, and the street and company boxes
    // span those three columns.
    auto *grid = new QGridLayout;
    grid->addWidget(label(QStringLiteral("First Name"), m_firstName, m_detailsFrame), 0, 1);
    grid->addWidget(label(QStringLiteral("Surname"), m_surname, m_detailsFrame), 0, 2);
    grid->addWidget(label(QStringLiteral("Email address"), m_email, m_detailsFrame), 0, 3);
    grid->addWidget(m_firstName, 1, 1);
    grid->addWidget(m_surname, 1, 2);
    grid->addWidget(m_email, 1, 3);
    grid->addWidget(label(QStringLiteral("Street"), m_street, m_detailsFrame), 2, 0);
    grid->addWidget(m_street, 2, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("City"), m_city, m_detailsFrame), 3, 0);
    grid->addWidget(m_city, 3, 1);
    grid->addWidget(label(QStringLiteral("State/County "), m_state, m_detailsFrame), 4, 0);
    grid->addWidget(m_state, 4, 1);
    grid->addWidget(label(QStringLiteral("Zip"), m_zip, m_detailsFrame), 4, 2, Qt::AlignRight);
    grid->addWidget(m_zip, 4, 3);
    grid->addWidget(label(QStringLiteral("Phone "), m_phone, m_detailsFrame), 5, 0);
    grid->addWidget(m_phone, 5, 1);
    grid->addWidget(label(QStringLiteral("Fax"), m_fax, m_detailsFrame), 5, 2, Qt::AlignRight);
    grid->addWidget(m_fax, 5, 3);
    grid->addWidget(label(QStringLiteral("Company/Site Name"), m_company, m_detailsFrame), 6, 0);
    grid->addWidget(m_company, 6, 1, 1, 3);

    auto *frameLayout = new QVBoxLayout(m_detailsFrame);
    frameLayout->addWidget(explanation);
    frameLayout->addLayout(grid);
    frameLayout->addStretch(1);
    // Each call places its second box right after its first, so the pairs must form one chain in
    // reading order; swapping two calls could break the sequence for the Tab key.
    setTabOrder(m_firstName, m_surname);
    setTabOrder(m_surname, m_email);
    setTabOrder(m_email, m_street);
    setTabOrder(m_street, m_city);
    setTabOrder(m_city, m_state);
    setTabOrder(m_state, m_zip);
    setTabOrder(m_zip, m_phone);
    setTabOrder(m_phone, m_fax);
    setTabOrder(m_fax, m_company);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_detailsFrame);
    return page;
}

// Lays out the entry boxes for one URL above the list of finished rows. addUrl() moves what the
// boxes hold into a new row, and the rows alone are submitted or saved.
QWidget *SubmissionTab::buildUrlsPage()
{
    auto *page = new QWidget;
    m_urlsFrame = new QGroupBox(QStringLiteral("Enter details of each URL you wish to submit"), page);
    m_urlsFrame->setObjectName(QStringLiteral("Frame14(5)"));

    m_url = new QLineEdit(URL_PRESET, m_urlsFrame);
    m_url->setObjectName(QStringLiteral("Text17"));
    m_title = new QLineEdit(m_urlsFrame);
    m_title->setObjectName(QStringLiteral("Text14"));
    m_phrase = new QLineEdit(m_urlsFrame);
    m_phrase->setObjectName(QStringLiteral("Text5"));
    m_addPhrase = new QPushButton(QStringLiteral("Add"), m_urlsFrame);
    m_addPhrase->setObjectName(QStringLiteral("Command50"));
    m_description = new QPlainTextEdit(m_urlsFrame);
    m_description->setObjectName(QStringLiteral("Text6"));
    // Tab moves on to the next control instead of putting a tab character into the description.
    m_description->setTabChangesFocus(true);
    m_phrases = new QListWidget(m_urlsFrame);
    m_phrases->setObjectName(QStringLiteral("List6"));
    m_phrases->setToolTip(QStringLiteral("Double-Click to remove an item."));
    m_phrases->setAccessibleName(QStringLiteral("Keywords or phrases"));
    {
        // The phrase list takes the button face, the same look as a locked detail box, since it is
        // filled through the Add button and not typed into.
        QPalette colours = m_phrases->palette();
        colours.setColor(QPalette::Base, colours.color(QPalette::Button));
        m_phrases->setPalette(colours);
    }
    m_addUrl = new QPushButton(QStringLiteral("Add URL"), m_urlsFrame);
    m_addUrl->setObjectName(QStringLiteral("Command10"));
    m_urls = new QTreeWidget(m_urlsFrame);
    m_urls->setObjectName(QStringLiteral("ListView6"));
    // The column order is a fixed rule: addUrl(), currentProfile() and applyProfile() use the
    // numbers 0 to 3 for URL, title, description and keywords. A column moved here has to move in
    // all of them.
    m_urls->setColumnCount(4);
    m_urls->setHeaderLabels({QStringLiteral("URL"), QStringLiteral("Title"), QStringLiteral("Description"),
                             QStringLiteral("Keywords")});
    // The rows have no children, so the space for expanding arrows is left out.
    m_urls->setRootIsDecorated(false);
    m_urls->setToolTip(QStringLiteral("Double-Click an entry to remove from list."));
    m_urls->setAccessibleName(QStringLiteral("URLs to submit"));
    // The four columns share the width equally and follow the window's size; in this mode the user
    // cannot drag them wider.
    m_urls->header()->setSectionResizeMode(QHeaderView::Stretch);

    // Enter in the phrase box adds the phrase, as the default button would.
    connect(m_phrase, &QLineEdit::returnPressed, this, &SubmissionTab::addPhrase);
    // Lets eventFilter() see the box gain and lose the focus, for which QLineEdit has no pair of
    // signals.
    m_phrase->installEventFilter(this);
    connect(m_addPhrase, &QPushButton::clicked, this, &SubmissionTab::addPhrase);
    connect(m_phrases, &QListWidget::itemDoubleClicked, this, &SubmissionTab::removePhrase);
    connect(m_addUrl, &QPushButton::clicked, this, &SubmissionTab::addUrl);
    connect(m_urls, &QTreeWidget::itemDoubleClicked, this, &SubmissionTab::removeUrl);

    auto *titleLabels = new QHBoxLayout;
    titleLabels->addWidget(label(QStringLiteral("Enter the title of this page"), m_title, m_urlsFrame), 1);
    titleLabels->addWidget(label(QStringLiteral("Keywords or phrases"), m_phrase, m_urlsFrame), 1);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_phrase, 1);
    titleRow->addWidget(m_addPhrase);
    auto *descriptionColumn = new QVBoxLayout;
    descriptionColumn->addWidget(label(QStringLiteral("Enter the description for this page"), m_description, m_urlsFrame));
    descriptionColumn->addWidget(m_description);
    auto *middle = new QHBoxLayout;
    middle->addLayout(descriptionColumn, 1);
    middle->addWidget(m_phrases, 1);
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(new QLabel(QStringLiteral("Once you have finished preparing each URL for submission, press here.."),
                                 m_urlsFrame));
    addRow->addWidget(m_addUrl);
    addRow->addStretch(1);

    auto *frameLayout = new QVBoxLayout(m_urlsFrame);
    frameLayout->addWidget(label(
        QStringLiteral("Type in a URL to submit  (add a trailing / if your URL does not point directly to a page)"), m_url,
        m_urlsFrame));
    frameLayout->addWidget(m_url);
    frameLayout->addLayout(titleLabels);
    frameLayout->addLayout(titleRow);
    frameLayout->addLayout(middle);
    frameLayout->addLayout(addRow);
    frameLayout->addWidget(m_urls, 1);
    frameLayout->addWidget(new QLabel(QStringLiteral("You only need enter information in the hightlighted fields."),
                                      m_urlsFrame));

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_urlsFrame);
    return page;
}

// Makes Add the default button just while the phrase box has the focus. It only watches: the
// result comes from the base class, so the event still reaches the box. Returning true would
// swallow the focus change.
bool SubmissionTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_phrase) {
        if (event->type() == QEvent::FocusIn)
            m_addPhrase->setDefault(true);
        else if (event->type() == QEvent::FocusOut)
            m_addPhrase->setDefault(false);
    }
    return QWidget::eventFilter(watched, event);
}

QAbstractButton *SubmissionTab::reportConfigButton() const
{
    return m_reportConfig;
}

QAbstractButton *SubmissionTab::schedulerButton() const
{
    return m_scheduler;
}

// Adds one engine, unticked, at its sorted place in the list. No box is unlocked until it is
// ticked.
void SubmissionTab::addEngine(const QString &name)
{
    auto *item = new QListWidgetItem(name);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // Silences the list widget's own signals, so adding an item cannot reach engineChanged(). The
    // model inside the list still tells the view about the new row.
    const QSignalBlocker quiet(m_engines);
    m_engines->addItem(item);
}

// Acts on a tick only. An untick leaves the boxes as they are, since another ticked engine may ask
// for the same detail.
void SubmissionTab::engineChanged(QListWidgetItem *item)
{
    if (!item || item->checkState() != Qt::Checked)
        return;
    unlockFor(item->text());
}

// Reads the engine's block in the catalogue and opens a box for each detail key found there. The
// key's presence is enough; its value is not used. Boxes are only opened here, so several ticked
// engines add up: if one names Email and another City, both boxes end up open. The catalogue is
// read again on each tick, so All reads a block for each engine it newly ticks.
void SubmissionTab::unlockFor(const QString &engine)
{
    EngineCatalogue catalogue(m_context.services.paths.resourceFile(QStringLiteral("se.dat")));
    catalogue.readBlock(engine, EngineCatalogue::detailKeys(), [this](CatalogueKey key, const QString &) {
        switch (key) {
        case CatalogueKey::FName:
            setLocked(m_firstName, false);
            break;
        case CatalogueKey::SName:
            setLocked(m_surname, false);
            break;
        // There is no box for a full name, so this key opens the two boxes that hold its parts.
        case CatalogueKey::FullName:
            setLocked(m_firstName, false);
            setLocked(m_surname, false);
            break;
        case CatalogueKey::Email:
            setLocked(m_email, false);
            break;
        case CatalogueKey::Street:
            setLocked(m_street, false);
            break;
        case CatalogueKey::City:
            setLocked(m_city, false);
            break;
        case CatalogueKey::State:
            setLocked(m_state, false);
            break;
        case CatalogueKey::Zip:
            setLocked(m_zip, false);
            break;
        case CatalogueKey::Phone:
            setLocked(m_phone, false);
            break;
        case CatalogueKey::Fax:
            setLocked(m_fax, false);
            break;
        case CatalogueKey::Company:
            setLocked(m_company, false);
            break;
        // Keys without a detail box of their own change nothing.
        default:
            break;
        }
    });
}

// Each item that becomes ticked sends itemChanged, so the boxes for all the engines are unlocked
// along the way.
void SubmissionTab::tickAll()
{
    for (int i = 0; i < m_engines->count(); ++i)
        m_engines->item(i)->setCheckState(Qt::Checked);
    // Leaves no row highlighted. The selection has no part in a submission; currentProfile() looks
    // at the ticks alone.
    m_engines->setCurrentItem(nullptr);
    m_engines->clearSelection();
}

// Serves the Reset button and clearSetUp(). Every untick passes through engineChanged(), which
// returns at once.
void SubmissionTab::untickAll()
{
    for (int i = 0; i < m_engines->count(); ++i)
        m_engines->item(i)->setCheckState(Qt::Unchecked);
}

// Takes the phrase exactly as typed: spaces are kept and a phrase already listed is added again.
// An empty box adds nothing, so a second call right after the first has no effect. The focus goes
// back to the box for the next phrase.
void SubmissionTab::addPhrase()
{
    if (m_phrase->text().isEmpty())
        return;
    m_phrases->addItem(m_phrase->text());
    m_phrase->clear();
    m_phrase->setFocus();
}

// Works from the selection and not from the double-clicked item, and does nothing unless exactly
// one row is selected.
void SubmissionTab::removePhrase()
{
    const QList<QListWidgetItem *> selected = m_phrases->selectedItems();
    if (selected.size() != 1)
        return;
    QListWidgetItem *item = selected.first();
    // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
    if (m_context.services.dialogs.message(askRemove(item->text()), MsgButtons::YesNo) == MsgAnswer::Yes)
        delete item;
}

// Turns the entry boxes into a new row and empties them for the next URL. Each text is copied into
// the row before its box is reset, so the two steps must keep their order.
void SubmissionTab::addUrl()
{
    // Passing the tree to the constructor appends the row at the end and makes the tree its owner.
    auto *row = new QTreeWidgetItem(m_urls);
    row->setText(0, m_url->text());
    m_url->setText(URL_PRESET);
    row->setText(1, m_title->text());
    m_title->clear();
    row->setText(2, m_description->toPlainText());
    m_description->clear();
    // Every phrase is followed by a comma and a space, the last one too: "maps" and "atlas" give
    // "maps, atlas, ", and an empty list gives an empty string. UrlEntry and the profiles keep the
    // keywords in this form.
    QString keywords;
    for (int i = 0; i < m_phrases->count(); ++i)
        keywords += m_phrases->item(i)->text() + QStringLiteral(", ");
    row->setText(3, keywords);
    m_phrases->clear();
    m_phrase->clear();
}

// The counterpart of removePhrase() for the URL rows; the question names the row by its URL.
// Deleting the item removes it from the tree.
void SubmissionTab::removeUrl()
{
    const QList<QTreeWidgetItem *> selected = m_urls->selectedItems();
    if (selected.size() != 1)
        return;
    QTreeWidgetItem *row = selected.first();
    if (m_context.services.dialogs.message(askRemove(row->text(0)), MsgButtons::YesNo) == MsgAnswer::Yes)
        delete row;
}

void SubmissionTab::chooseReportFile()
{
    // The dialog settings are one object shared with openProfile() and saveProfile(), so filter,
    // title and name are set anew before it is shown; otherwise those of the previous use would
    // remain.
    CommonDialog &dialog = m_context.commonDialog;
    dialog.filter = QStringLiteral("HTML files (*.htm; *.html)|*.htm; *.html");
    dialog.dialogTitle = QStringLiteral("Choose a file to save this report.");
    dialog.fileName = QStringLiteral("submission_report");
    m_context.services.dialogs.showSave(dialog);
    m_reportFile->setText(dialog.fileName);
}

// Gathers the set-up from the widgets without changing them, for both submit() and saveProfile().
// The report file is not part of a profile, so submit() reads that box itself.
SubmissionProfile SubmissionTab::currentProfile() const
{
    SubmissionProfile profile;
    for (int i = 0; i < m_engines->count(); ++i) {
        if (m_engines->item(i)->checkState() == Qt::Checked)
            profile.engines << m_engines->item(i)->text();
    }
    // The values are matched to the fields of SubmissionDetails by position alone. All ten are
    // strings, so a field moved in the struct would swap two details, such as phone and fax,
    // without any compile error.
    profile.details = {m_firstName->text(), m_surname->text(), m_email->text(), m_street->text(),
                       m_city->text(),      m_state->text(),   m_zip->text(),   m_phone->text(),
                       m_fax->text(),       m_company->text()};
    for (int i = 0; i < m_urls->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_urls->topLevelItem(i);
        // Filled by position as well: columns 0 to 3 must follow the field order of UrlEntry.
        profile.urls.append({row->text(0), row->text(1), row->text(2), row->text(3)});
    }
    profile.viewInBrowser = m_view->isChecked();
    profile.printResults = m_print->isChecked();
    return profile;
}

// Empties the whole set-up, including what the user was still typing on the URLs page. The report
// file is cleared too although no profile holds one, so after a profile is opened the box is empty
// and the run asks for a file unless one is entered.
void SubmissionTab::clearSetUp()
{
    untickAll();
    for (QLineEdit *box : {m_firstName, m_surname, m_email, m_street, m_city, m_state, m_zip, m_phone, m_fax, m_company})
        box->clear();
    m_url->setText(URL_PRESET);
    m_phrase->clear();
    m_title->clear();
    m_description->clear();
    m_urls->clear();
    m_phrases->clear();
    m_reportFile->clear();
    m_print->setChecked(false);
    m_view->setChecked(false);
}

void SubmissionTab::applyProfile(const SubmissionProfile &profile)
{
    // Everything old goes first, because the rows below are appended and the ticks only added;
    // without this the profile would be mixed with the previous set-up.
    clearSetUp();
    for (const QString &engine : profile.engines) {
        // The whole name must match, including upper and lower case. An engine the profile names
        // but the list does not have is passed over, and the rest of the profile still loads.
        const QList<QListWidgetItem *> found = m_engines->findItems(engine, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!found.isEmpty())
            found.first()->setCheckState(Qt::Checked);
    }
    const SubmissionDetails &d = profile.details;
    // The texts go into locked boxes too, so a saved detail is kept even if none of the ticked
    // engines asks for it.
    m_firstName->setText(d.firstName);
    m_surname->setText(d.surname);
    m_email->setText(d.email);
    m_street->setText(d.street);
    m_city->setText(d.city);
    m_state->setText(d.state);
    m_zip->setText(d.zip);
    m_phone->setText(d.phone);
    m_fax->setText(d.fax);
    m_company->setText(d.company);
    for (const UrlEntry &entry : profile.urls) {
        auto *row = new QTreeWidgetItem(m_urls);
        row->setText(0, entry.url);
        row->setText(1, entry.title);
        row->setText(2, entry.description);
        // The keywords are stored as one finished string, with their commas, and are not split
        // back into the phrase list.
        row->setText(3, entry.keywords);
    }
    m_view->setChecked(profile.viewInBrowser);
    m_print->setChecked(profile.printResults);
}

void SubmissionTab::openProfile()
{
    CommonDialog &dialog = m_context.commonDialog;
    dialog.dialogTitle = QStringLiteral("Select the profile you wish to open...");
    dialog.filter = PROFILE_FILTER;
    // Clears a name left by an earlier use of the shared dialog, so a name found afterwards comes
    // from this one. Both a cancelled dialog and an empty name end the call.
    dialog.fileName.clear();
    if (!m_context.services.dialogs.showOpen(dialog) || dialog.fileName.isEmpty())
        return;

    // Holds the names of all listed engines, ticked or not, for the loader; which of them get a
    // tick is decided by the profile it fills.
    QStringList engineList;
    for (int i = 0; i < m_engines->count(); ++i)
        engineList << m_engines->item(i)->text();
    SubmissionProfile profile;
    QString error;
    // The file is read before the tab is emptied: a profile that cannot
    // be read leaves the set-up as it was.
    if (!SubmissionProfileFile::load(dialog.fileName, engineList, profile, &error)) {
        // Both texts go into one arg() call, which fills the places in a single pass. With two
        // chained calls, a file named "a%2.dat" would have its own "%2" replaced by the error
        // text.
        m_context.services.dialogs.message(
            QStringLiteral("The profile %1 could not be opened: %2").arg(dialog.fileName, error), MsgButtons::Ok,
            MsgIcon::Exclamation);
        return;
    }
    applyProfile(profile);
}

// Writes the set-up as it stands in the widgets at this moment. Success is silent; only a failure
// shows a message, and the tab keeps its contents either way.
void SubmissionTab::saveProfile()
{
    CommonDialog &dialog = m_context.commonDialog;
    dialog.dialogTitle = QStringLiteral("Enter the filename for this profile...");
    dialog.filter = PROFILE_FILTER;
    dialog.fileName.clear();
    if (!m_context.services.dialogs.showSave(dialog) || dialog.fileName.isEmpty())
        return;
    QString error;
    if (!SubmissionProfileFile::save(dialog.fileName, currentProfile(), &error)) {
        m_context.services.dialogs.message(
            QStringLiteral("The profile could not be saved to %1: %2").arg(dialog.fileName, error), MsgButtons::Ok,
            MsgIcon::Exclamation);
    }
}

void SubmissionTab::submit()
{
    // Refuses while a run works and also once the program has begun to close, so that no new run
    // starts during the shutdown.
    if (m_run->running() || m_context.shutdown.requested())
        return;
    // The run gets its own copy of everything it needs, so edits made in the tab while it works do
    // not affect it. Of each row only the URL is passed on; title, description and keywords stay
    // behind.
    SubmissionInput input;
    const SubmissionProfile setUp = currentProfile();
    input.engines = setUp.engines;
    input.details = setUp.details;
    for (const UrlEntry &entry : setUp.urls)
        input.urls << entry.url;
    input.reportFile = m_reportFile->text();
    input.view = m_view->isChecked();
    input.print = m_print->isChecked();

    // The waiting cursor over the status text is set only if there is at least one engine and one
    // URL, that is, real work to do.
    if (!input.engines.isEmpty() && !input.urls.isEmpty())
        m_status->setCursor(Qt::WaitCursor);
    // No second run starts while this one works; its finished() gives the
    // button back.
    m_submit->setEnabled(false);
    // Started only after the button is disabled: if finished() arrives before start() returns, as
    // it may with nothing to submit, the button must already be off for that signal to turn it on
    // again. In the opposite order it would stay disabled.
    m_run->start(std::move(input));
}

// Only asks the run to stop. Submit stays disabled until finished() arrives, which can take a
// while when a mail is being sent, as that is not interrupted.
void SubmissionTab::cancel()
{
    m_run->cancel();
}
