#include "linkcheck/linkchecktab.h"

#include "frame/framebuttons.h"
#include "frame/toolcontext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

LinkCheckTab::LinkCheckTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    auto *note = new QLabel(QStringLiteral("<b>The Link Checker is not yet available.</b> It will crawl your site "
                                           "from a start page up to five levels deep, check every link and image, "
                                           "and report missing links and missing titles."),
                            this);
    note->setObjectName(QStringLiteral("notAvailable"));
    note->setWordWrap(true);
    note->setFrameShape(QFrame::StyledPanel);
    note->setMargin(8);

    auto *label = new QLabel(QStringLiteral("&Start page:"), this);
    m_startPage = new QLineEdit(QStringLiteral("http://"), this);
    m_startPage->setObjectName(QStringLiteral("Text4"));
    label->setBuddy(m_startPage);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_startPage, 1);
    row->addWidget(FrameButtons::create(FrameButtons::Group::OpenInBrowser, 0, this));
    row->addWidget(FrameButtons::create(FrameButtons::Group::EditReportConfiguration, 2, this));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(row);
    layout->addStretch();
}
