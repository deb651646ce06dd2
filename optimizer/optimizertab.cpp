#include "optimizer/optimizertab.h"

#include "frame/framebuttons.h"
#include "frame/toolcontext.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

OptimizerTab::OptimizerTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    auto *note = new QLabel(QStringLiteral("<b>The Optimizer is not yet available.</b> It will compare your page "
                                           "with the top results of the search engines you choose for a search "
                                           "term, and write an Optimization Report."),
                            this);
    note->setObjectName(QStringLiteral("notAvailable"));
    note->setWordWrap(true);
    note->setFrameShape(QFrame::StyledPanel);
    note->setMargin(8);

    auto *pageLabel = new QLabel(QStringLiteral("Your &page:"), this);
    m_page = new QLineEdit(QStringLiteral("http://"), this);
    m_page->setObjectName(QStringLiteral("Text33"));
    pageLabel->setBuddy(m_page);

    auto *enginesLabel = new QLabel(QStringLiteral("Search &engines:"), this);
    m_engines = new QListWidget(this);
    m_engines->setObjectName(QStringLiteral("List1"));
    m_engines->setSelectionMode(QAbstractItemView::MultiSelection);
    enginesLabel->setBuddy(m_engines);

    m_results = new QTreeWidget(this);
    m_results->setObjectName(QStringLiteral("ListView5"));
    m_results->setRootIsDecorated(false);
    m_results->setHeaderLabels({QStringLiteral("Search Term"), QStringLiteral("Page"), QStringLiteral("Search Engine"),
                                QStringLiteral("Body"), QStringLiteral("Title"), QStringLiteral("Keywords"),
                                QStringLiteral("Description"), QStringLiteral("Headings"), QStringLiteral("ALT")});
    m_results->setAccessibleName(QStringLiteral("Optimization results"));

    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(pageLabel);
    pageRow->addWidget(m_page, 1);
    pageRow->addWidget(FrameButtons::create(FrameButtons::Group::OpenInBrowser, 2, this));
    pageRow->addWidget(FrameButtons::create(FrameButtons::Group::FileMenu, 5, this));

    auto *side = new QVBoxLayout;
    side->addWidget(enginesLabel);
    side->addWidget(m_engines, 1);
    auto *tools = new QHBoxLayout;
    tools->addWidget(FrameButtons::create(FrameButtons::Group::EditReportConfiguration, 4, this));
    tools->addWidget(FrameButtons::create(FrameButtons::Group::LaunchScheduler, 1, this));
    tools->addStretch();
    side->addLayout(tools);

    auto *body = new QHBoxLayout;
    body->addLayout(side, 1);
    body->addWidget(m_results, 3);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(pageRow);
    layout->addLayout(body, 1);
}
