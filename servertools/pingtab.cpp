#include "servertools/pingtab.h"

#include "frame/framebuttons.h"
#include "frame/toolcontext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

PingTab::PingTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    auto *note = new QLabel(QStringLiteral("<b>Ping is not yet available.</b> It will send 26 echo probes to a "
                                           "server and report their round-trip times."),
                            this);
    note->setObjectName(QStringLiteral("notAvailable"));
    note->setWordWrap(true);
    note->setFrameShape(QFrame::StyledPanel);
    note->setMargin(8);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Report configuration:"), this));
    row->addWidget(FrameButtons::create(FrameButtons::Group::EditReportConfiguration, 5, this));
    row->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(row);
    layout->addStretch();
}
