#include "servertools/tuneuptab.h"

#include "frame/framebuttons.h"
#include "frame/toolcontext.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TuneUpTab::TuneUpTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    auto *note = new QLabel(QStringLiteral("<b>Tune Up is not yet available.</b> It will weigh a page and its "
                                           "images, and show its load time at modem speeds from 14.4 to "
                                           "128 kbps."),
                            this);
    note->setObjectName(QStringLiteral("notAvailable"));
    note->setWordWrap(true);
    note->setFrameShape(QFrame::StyledPanel);
    note->setMargin(8);

    auto *pageLabel = new QLabel(QStringLiteral("&Page:"), this);
    m_page = new QLineEdit(QStringLiteral("http://"), this);
    m_page->setObjectName(QStringLiteral("Text18"));
    pageLabel->setBuddy(m_page);

    auto *speedLabel = new QLabel(QStringLiteral("Modem &speed:"), this);
    m_speed = new QComboBox(this);
    m_speed->setObjectName(QStringLiteral("Combo2"));
    m_speed->addItems({QStringLiteral("14.4 kbps"), QStringLiteral("28.8 kbps"), QStringLiteral("33.6 kbps"),
                       QStringLiteral("56 kbps"), QStringLiteral("64 kbps"), QStringLiteral("128 kbps")});
    speedLabel->setBuddy(m_speed);

    auto *percentageLabel = new QLabel(QStringLiteral("&Actual speed:"), this);
    m_percentage = new QComboBox(this);
    m_percentage->setObjectName(QStringLiteral("Combo3"));
    m_percentage->addItems({QStringLiteral("100% of quoted speed"), QStringLiteral("95% of quoted speed"),
                            QStringLiteral("90% of quoted speed"), QStringLiteral("85% of quoted speed"),
                            QStringLiteral("80% of quoted speed"), QStringLiteral("75% of quoted speed"),
                            QStringLiteral("70% of quoted speed"), QStringLiteral("60% of quoted speed"),
                            QStringLiteral("50% of quoted speed")});
    percentageLabel->setBuddy(m_percentage);

    m_files = new QTreeWidget(this);
    m_files->setObjectName(QStringLiteral("ListView7"));
    m_files->setRootIsDecorated(false);
    m_files->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Size (Bytes)"), QStringLiteral("Load time")});
    m_files->setAccessibleName(QStringLiteral("Page files"));

    auto *grid = new QGridLayout;
    grid->addWidget(pageLabel, 0, 0);
    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(m_page, 1);
    pageRow->addWidget(FrameButtons::create(FrameButtons::Group::OpenInBrowser, 4, this));
    grid->addLayout(pageRow, 0, 1, 1, 3);
    grid->addWidget(speedLabel, 1, 0);
    grid->addWidget(m_speed, 1, 1);
    grid->addWidget(percentageLabel, 1, 2);
    grid->addWidget(m_percentage, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(grid);
    layout->addWidget(m_files, 1);

    connect(m_speed, &QComboBox::currentIndexChanged, this, &TuneUpTab::recalculate);
    connect(m_percentage, &QComboBox::currentIndexChanged, this, &TuneUpTab::recalculate);
}

void TuneUpTab::recalculate()
{
    // No page can be weighed yet, so the file list stays empty and there
    // are no load times to work out again.
}
