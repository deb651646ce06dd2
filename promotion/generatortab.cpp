#include "promotion/generatortab.h"

#include "frame/toolcontext.h"
#include "ftp/batchfiles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

GeneratorTab::GeneratorTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_ownBatchFiles(std::make_unique<BatchFiles>())
    , m_batchFiles(m_ownBatchFiles.get())
{
    buildControls();
}

GeneratorTab::~GeneratorTab() = default;

void GeneratorTab::buildControls()
{
    setObjectName(QStringLiteral("GeneratorTab"));

    m_prompt = new QLabel(QStringLiteral("Enter the page you wish to generate targetted copies of."), this);
    m_prompt->setObjectName(QStringLiteral("Label43"));
    m_pageBox = new QLineEdit(this);
    m_pageBox->setObjectName(QStringLiteral("Text29"));
    m_prompt->setBuddy(m_pageBox);

    m_browse = new QToolButton(this);
    m_browse->setObjectName(QStringLiteral("Command31"));
    m_browse->setToolTip(QStringLiteral("Browse your hard disk"));
    m_browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_browse->setAccessibleName(QStringLiteral("Browse your hard disk"));
    m_openInBrowser = new QToolButton(this);
    m_openInBrowser->setObjectName(QStringLiteral("Command54(5)"));
    m_openInBrowser->setToolTip(QStringLiteral("Open this page in your browser"));
    m_openInBrowser->setAccessibleName(QStringLiteral("Open this page in your browser"));
    m_openInBrowser->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    m_fileButton = new QToolButton(this);
    m_fileButton->setObjectName(QStringLiteral("Command55(3)"));
    m_fileButton->setAccessibleName(QStringLiteral("Edit or print the page"));
    m_fileButton->setIcon(style()->standardIcon(QStyle::SP_FileIcon));

    m_engines = new QListWidget(this);
    m_engines->setObjectName(QStringLiteral("List7"));
    m_engines->setAccessibleName(QStringLiteral("Search engines"));
    m_engines->setEnabled(false);

    m_keywords = new QTreeWidget(this);
    m_keywords->setObjectName(QStringLiteral("List10"));
    m_keywords->setHeaderLabels({QStringLiteral("Keyword"), QStringLiteral("Original Frequency")});
    m_keywords->setRootIsDecorated(false);
    m_keywords->setSelectionMode(QAbstractItemView::SingleSelection);
    m_keywords->setContextMenuPolicy(Qt::CustomContextMenu);
    m_keywords->setAccessibleName(QStringLiteral("Keywords"));

    m_editorButton = new QPushButton(QStringLiteral("Launch External Editor"), this);
    m_editorButton->setObjectName(QStringLiteral("Command46"));
    m_editorButton->setEnabled(false);
    m_generate = new QPushButton(QStringLiteral("Generate"), this);
    m_generate->setObjectName(QStringLiteral("Command53"));
    m_generate->setEnabled(false);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_tabs->addTab(QStringLiteral("Original"));
    m_tabs->setExpanding(false);
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("rtb"));
    m_editor->setAccessibleName(QStringLiteral("Page copy"));
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(m_pageBox, 1);
    pageRow->addWidget(m_browse);
    pageRow->addWidget(m_openInBrowser);
    pageRow->addWidget(m_fileButton);

    auto *left = new QVBoxLayout;
    left->addWidget(m_prompt);
    left->addLayout(pageRow);
    left->addWidget(m_tabs);
    left->addWidget(m_editor, 1);
    left->setSpacing(4);

    auto *right = new QVBoxLayout;
    right->addWidget(m_engines, 1);
    right->addWidget(m_keywords, 1);
    right->addWidget(m_generate);
    right->addWidget(m_editorButton);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 1);
}

void GeneratorTab::addEngine(const QString &name)
{
    auto *item = new QListWidgetItem(name, m_engines);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

QAbstractButton *GeneratorTab::openInBrowserButton() const
{
    return m_openInBrowser;
}

QAbstractButton *GeneratorTab::fileButton() const
{
    return m_fileButton;
}

FtpBatchWindow *GeneratorTab::batchWindow() const
{
    return nullptr;
}

MetaWizard *GeneratorTab::wizard() const
{
    return nullptr;
}

void GeneratorTab::setBatchFiles(BatchFiles &files)
{
    m_batchFiles = &files;
}

void GeneratorTab::buildMetaCopies(const QList<CopyStep> &)
{
}
