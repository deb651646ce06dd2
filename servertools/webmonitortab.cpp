#include "servertools/webmonitortab.h"

#include "frame/framebuttons.h"
#include "frame/toolcontext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

WebMonitorTab::WebMonitorTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    auto *note = new QLabel(QStringLiteral("<b>The Web Monitor is not yet available.</b> It will fetch a URL again "
                                           "and again with a pause you set, and record the transfer times and "
                                           "rates."),
                            this);
    note->setObjectName(QStringLiteral("notAvailable"));
    note->setWordWrap(true);
    note->setFrameShape(QFrame::StyledPanel);
    note->setMargin(8);

    auto *label = new QLabel(QStringLiteral("Server &URL:"), this);
    m_url = new QLineEdit(QStringLiteral("http://"), this);
    m_url->setObjectName(QStringLiteral("tURL"));
    label->setBuddy(m_url);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_url, 1);
    row->addWidget(FrameButtons::create(FrameButtons::Group::OpenInBrowser, 3, this));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(row);
    layout->addStretch();
}
