#include "ftp/ftptab.h"

#include "frame/toolcontext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString PARENT_ENTRY = QStringLiteral("..");

} // namespace

FtpControlStandIn::FtpControlStandIn(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("Ftp2"));
}

FtpTab::FtpTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_ftp(new FtpControlStandIn(this))
{
    auto *note = new QLabel(QStringLiteral("<b>FTP publishing is not yet available.</b> It will log in to your FTP "
                                           "servers from saved profiles, upload and download files, upload in "
                                           "batches and work with ZIP archives."),
                            this);
    note->setObjectName(QStringLiteral("notAvailable"));
    note->setWordWrap(true);
    note->setFrameShape(QFrame::StyledPanel);
    note->setMargin(8);

    m_drives = new QComboBox(this);
    m_drives->setObjectName(QStringLiteral("Drive1"));
    m_drives->setAccessibleName(QStringLiteral("Local drive"));
    for (const QFileInfo &drive : QDir::drives())
        m_drives->addItem(QDir::toNativeSeparators(drive.absoluteFilePath()));
    m_dirs = new QListWidget(this);
    m_dirs->setObjectName(QStringLiteral("Dir1"));
    m_dirs->setAccessibleName(QStringLiteral("Local folders"));
    m_files = new QListWidget(this);
    m_files->setObjectName(QStringLiteral("File1"));
    m_files->setAccessibleName(QStringLiteral("Local files"));

    auto *local = new QGroupBox(QStringLiteral("Local"), this);
    auto *localLayout = new QVBoxLayout(local);
    localLayout->addWidget(m_drives);
    localLayout->addWidget(m_dirs, 1);
    localLayout->addWidget(m_files, 1);

    auto *remote = new QGroupBox(QStringLiteral("Remote"), this);
    auto *remoteLayout = new QVBoxLayout(remote);
    auto *remoteList = new QListWidget(remote);
    remoteList->setAccessibleName(QStringLiteral("Remote files"));
    remoteList->setEnabled(false);
    remoteLayout->addWidget(remoteList);

    m_subTabs = new QTabWidget(this);
    m_subTabs->setObjectName(QStringLiteral("SSTab3"));
    auto *controls = new QWidget(m_subTabs);
    auto *controlsLayout = new QVBoxLayout(controls);
    controlsLayout->addWidget(new QLabel(QStringLiteral("Not connected."), controls));
    controlsLayout->addStretch();
    auto *options = new QWidget(m_subTabs);
    m_pathTips = new QCheckBox(QStringLiteral("Show 'path' as tooltips"), options);
    m_pathTips->setObjectName(QStringLiteral("Check2"));
    auto *optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(m_pathTips);
    optionsLayout->addStretch();
    m_subTabs->addTab(controls, QStringLiteral("Controls"));
    m_subTabs->addTab(options, QStringLiteral("Options"));
    m_subTabs->setMaximumHeight(140);

    auto *panes = new QHBoxLayout;
    panes->addWidget(local, 1);
    panes->addWidget(remote, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_subTabs);
    layout->addLayout(panes, 1);

    connect(m_dirs, &QListWidget::itemActivated, this, &FtpTab::dirActivated);
    connect(m_pathTips, &QCheckBox::toggled, this, [this] { m_dirs->setToolTip(m_pathTips->isChecked() ? m_path : QString()); });
}

QString FtpTab::selectedDriveFolder() const
{
    const QString drive = QDir::fromNativeSeparators(m_drives->currentText());
    const QString current = QDir::currentPath();
    if (drive.isEmpty() || current.startsWith(drive, Qt::CaseInsensitive))
        return current;
    return drive;
}

void FtpTab::setDirPath(const QString &path)
{
    m_path = QDir::cleanPath(QDir(path).absolutePath());
    const QDir folder(m_path);
    m_dirs->clear();
    if (!folder.isRoot())
        m_dirs->addItem(PARENT_ENTRY);
    m_dirs->addItems(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
    m_files->clear();
    m_files->addItems(folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
    m_dirs->setToolTip(m_pathTips->isChecked() ? m_path : QString());
}

void FtpTab::dirActivated()
{
    const QListWidgetItem *item = m_dirs->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    setDirPath(name == PARENT_ENTRY ? QFileInfo(m_path).absolutePath() : m_path + u'/' + name);
}
