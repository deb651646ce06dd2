#include "servertools/whoistab.h"

#include "frame/toolcontext.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

WhoisTab::WhoisTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    auto *note = new QLabel(QStringLiteral("<b>Whois is not yet available.</b> It will ask a whois server about a "
                                           "domain name, let you print or save the answer, and open a domain "
                                           "registrar's page for the name."),
                            this);
    note->setObjectName(QStringLiteral("notAvailable"));
    note->setWordWrap(true);
    note->setFrameShape(QFrame::StyledPanel);
    note->setMargin(8);

    // The shape and its line are placed by hand inside their own area: the
    // main window's load moves the line onto the shape's left edge. They
    // frame nothing yet, so they stay out of sight.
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
    layout->addWidget(note);
    layout->addWidget(area);
    layout->addStretch();
}
