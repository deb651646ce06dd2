/*
 * Walks the user through one dialog step per ticked engine, collecting a description and keywords
 * for each. start() resets the collected texts and shows the first step. Each press of the next
 * button then stores the two boxes and moves on, until the finishing press emits the whole set as
 * CopyStep entries through copiesRequested. The engine and keyword lists are outside widgets read
 * live, while the texts gathered so far sit in the shared GeneratorState. Advice and notes are
 * looked up in the engine catalogue by the current engine's name.
 */
#include "promotion/metawizard.h"

#include "frame/toolcontext.h"
#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "promotion/copybuilder.h"
#include "promotion/enginecatalogue.h"
#include "promotion/generatorstate.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString CAPTION_PREFIX = QStringLiteral("META Wizard - ");
// These two captions double as state: nextOrFinish compares the button's text with FINISH to
// decide whether the step on show is the last. Setting the button to any other wording for the
// last step would make it look for a further engine.
const QString NEXT_STEP = QStringLiteral("&Next Step");
const QString FINISH = QStringLiteral("&Finish");
// The paste button takes the first three rows of the keyword list.
constexpr int TOP_KEYWORDS = 3;

} // namespace

// Keeps pointers to both lists instead of copying their rows, so ticks and counts are those at the
// moment of use. The constructor only builds the window; start() must run before a step has an
// engine.
MetaWizard::MetaWizard(ToolContext &context, GeneratorState &state, QListWidget &engines, QTreeWidget &keywords,
                       QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_context(context)
    , m_state(state)
    , m_engines(&engines)
    , m_keywords(&keywords)
{
    setObjectName(QStringLiteral("Form6"));
    // The main window stays usable while the wizard is open, which is why ticks can change between
    // steps.
    setModal(false);

    m_intro = new QLabel(QStringLiteral(
                             "The META Wizard will help you design the best possible Description and Keywords for your "
                             "page.  Tarnwick can assist you with your keywords by placing the most repeated words from "
                             "your existing tag. Then follow the recommendations to refine your META tags."),
                         this);
    m_intro->setObjectName(QStringLiteral("Label3"));
    m_intro->setWordWrap(true);
    QPalette introPalette = m_intro->palette();
    introPalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    m_intro->setPalette(introPalette);

    m_descriptionLabel = new QLabel(QStringLiteral("Description"), this);
    m_descriptionLabel->setObjectName(QStringLiteral("Label1"));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("Text1"));
    // Tab moves to the next control instead of putting a tab character into the text that ends up
    // in the tag.
    m_description->setTabChangesFocus(true);
    m_descriptionLabel->setBuddy(m_description);
    m_pasteDescription = new QToolButton(this);
    m_pasteDescription->setObjectName(QStringLiteral("Command1"));
    m_pasteDescription->setToolTip(QStringLiteral("Paste original Description"));
    m_pasteDescription->setAccessibleName(QStringLiteral("Paste original Description"));
    // Where the icon theme has no edit-paste, the style's left arrow stands in. Both paste buttons
    // share the icon.
    const QIcon pasteIcon = QIcon::fromTheme(QStringLiteral("edit-paste"), style()->standardIcon(QStyle::SP_ArrowLeft));
    m_pasteDescription->setIcon(pasteIcon);
    m_pasteDescription->setIconSize(QSize(16, 16));

    m_keywordsLabel = new QLabel(QStringLiteral("Keywords"), this);
    m_keywordsLabel->setObjectName(QStringLiteral("Label2"));
    m_keywordsBox = new QPlainTextEdit(this);
    m_keywordsBox->setObjectName(QStringLiteral("Text2"));
    m_keywordsBox->setTabChangesFocus(true);
    m_keywordsLabel->setBuddy(m_keywordsBox);
    m_pasteKeywords = new QToolButton(this);
    m_pasteKeywords->setObjectName(QStringLiteral("Command2"));
    m_pasteKeywords->setToolTip(QStringLiteral("Paste original top Keywords"));
    m_pasteKeywords->setAccessibleName(QStringLiteral("Paste original top Keywords"));
    m_pasteKeywords->setIcon(pasteIcon);
    m_pasteKeywords->setIconSize(QSize(16, 16));

    m_frame = new QGroupBox(QStringLiteral("Recommendations"), this);
    m_frame->setObjectName(QStringLiteral("Frame2"));
    m_advice = new QLabel;
    m_advice->setObjectName(QStringLiteral("Label4"));
    m_advice->setWordWrap(true);
    m_advice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_advice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An engine's advice may run longer than the fixed window has room
    // for: it scrolls instead of being cut off.
    m_adviceArea = new QScrollArea(m_frame);
    m_adviceArea->setObjectName(QStringLiteral("adviceArea"));
    // The label was made without a parent; the scroll area takes ownership of it here.
    m_adviceArea->setWidget(m_advice);
    // The label follows the width of the viewport, so its text wraps and only its height grows.
    // That is what lets the horizontal bar be switched off without hiding text.
    m_adviceArea->setWidgetResizable(true);
    m_adviceArea->setFrameShape(QFrame::NoFrame);
    m_adviceArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_adviceArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_more = new QPushButton(QStringLiteral("More"), m_frame);
    m_more->setObjectName(QStringLiteral("Command5"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one unasked. All three buttons switch this off.
    m_more->setAutoDefault(false);
    auto *frameLayout = new QVBoxLayout(m_frame);
    frameLayout->addWidget(m_adviceArea, 1);
    frameLayout->addWidget(m_more, 0, Qt::AlignHCenter);

    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Command3"));
    m_cancel->setAutoDefault(false);
    m_next = new QPushButton(NEXT_STEP, this);
    m_next->setObjectName(QStringLiteral("Command4"));
    m_next->setAutoDefault(false);
    m_next->setDefault(false);

    auto *boxes = new QGridLayout;
    boxes->addWidget(m_descriptionLabel, 0, 0);
    boxes->addWidget(m_description, 1, 0);
    boxes->addWidget(m_pasteDescription, 1, 1, Qt::AlignTop);
    boxes->addWidget(m_keywordsLabel, 2, 0);
    boxes->addWidget(m_keywordsBox, 3, 0);
    boxes->addWidget(m_pasteKeywords, 3, 1, Qt::AlignTop);
    auto *middle = new QHBoxLayout;
    middle->addLayout(boxes, 3);
    middle->addWidget(m_frame, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_next);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_intro);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);

    // Focus goes through both text boxes before the paste buttons, unlike the order of creation.
    // Each call links onto the end of the chain before it, so the calls must stay in this
    // sequence.
    setTabOrder(m_description, m_keywordsBox);
    setTabOrder(m_keywordsBox, m_pasteDescription);
    setTabOrder(m_pasteDescription, m_pasteKeywords);
    setTabOrder(m_pasteKeywords, m_cancel);
    setTabOrder(m_cancel, m_next);
    setTabOrder(m_next, m_more);

    // A few lines each: the texts are a sentence and a list of words.
    const int boxHeight = fontMetrics().lineSpacing() * 4 + 2 * m_description->frameWidth() + 8;
    // The box heights have to be fixed before the window size is taken, because sizeHint() below
    // depends on them.
    m_description->setFixedHeight(boxHeight);
    m_keywordsBox->setFixedHeight(boxHeight);
    // 7230 x 3390 twips at 15 twips a pixel, or what the texts need.
    setFixedSize(QSize(482, 226).expandedTo(sizeHint()));

    connect(m_next, &QPushButton::clicked, this, &MetaWizard::nextOrFinish);
    // Cancelling emits no copies. Steps already stored stay in the state until start() clears
    // them.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_more, &QPushButton::clicked, this, &MetaWizard::showNotes);
    connect(m_pasteDescription, &QToolButton::clicked, this, &MetaWizard::pasteDescription);
    connect(m_pasteKeywords, &QToolButton::clicked, this, &MetaWizard::pasteKeywords);
}

MetaWizard::~MetaWizard() = default;

// Gives the row of the first ticked engine strictly below the given row, or -1 when there is none.
// With rows 1 and 4 ticked, -1 gives 1, 1 gives 4 and 4 gives -1.
int MetaWizard::nextTicked(int after) const
{
    if (!m_engines)
        return -1;
    for (int i = after + 1; i < m_engines->count(); ++i) {
        if (m_engines->item(i)->checkState() == Qt::Checked)
            return i;
    }
    return -1;
}

int MetaWizard::lastTicked() const
{
    if (!m_engines)
        return -1;
    for (int i = m_engines->count() - 1; i >= 0; --i) {
        if (m_engines->item(i)->checkState() == Qt::Checked)
            return i;
    }
    return -1;
}

// Must run before each new pass, since storeStep only appends. With nothing ticked, the step index
// is -1, the engine name is empty and the button reads Finish.
void MetaWizard::start()
{
    m_stepEngines.clear();
    m_state.copyDescriptions.clear();
    m_state.copyKeywords.clear();
    m_description->clear();
    m_keywordsBox->clear();
    showStep(nextTicked(-1));
}

// The engine name has to be set before loadEngineAdvice, which looks the advice up by it.
void MetaWizard::showStep(int index)
{
    m_stepIndex = index;
    m_stepEngine = index >= 0 && m_engines ? m_engines->item(index)->text() : QString();
    setWindowTitle(CAPTION_PREFIX + m_stepEngine);
    loadEngineAdvice();
    m_advice->setText(m_adviceText);
    // The scroll area is reused for every engine, so a position left from a longer text is reset
    // to the top.
    m_adviceArea->verticalScrollBar()->setValue(0);
    // With rows 1 and 4 ticked, row 1 shows Next Step and row 4 shows Finish.
    m_next->setText(nextTicked(m_stepIndex) < 0 || lastTicked() == m_stepIndex ? FINISH : NEXT_STEP);
}

// The three lists grow together, so entry k in each belongs to the same step. Clearing the boxes
// makes the next engine start empty.
void MetaWizard::storeStep()
{
    m_state.copyDescriptions.append(m_description->toPlainText());
    m_state.copyKeywords.append(m_keywordsBox->toPlainText());
    m_stepEngines.append(m_stepEngine);
    m_description->clear();
    m_keywordsBox->clear();
}

void MetaWizard::nextOrFinish()
{
    // The caption was settled when the step was shown, so an engine ticked after Finish appeared
    // is not visited.
    const bool finish = m_next->text() == FINISH;
    storeStep();
    // The ticks may have changed while the wizard was open: with no ticked
    // engine left after this one, the wizard finishes here.
    const int next = finish ? -1 : nextTicked(m_stepIndex);
    if (next >= 0) {
        showStep(next);
        return;
    }
    QList<CopyStep> steps;
    // Keywords come before the description in CopyStep. value(k) gives an empty string if a list
    // is shorter than the engine names.
    for (int k = 0; k < m_stepEngines.size(); ++k)
        steps.append({m_stepEngines[k], m_state.copyKeywords.value(k), m_state.copyDescriptions.value(k)});
    // Hiding first takes the wizard off the screen before directly connected slots run inside the
    // emit.
    hide();
    Q_EMIT copiesRequested(steps);
    close();
}

void MetaWizard::loadEngineAdvice()
{
    // Each step shows its own engine's advice; an engine without any shows
    // none rather than the advice of the engine before.
    m_adviceText.clear();
    if (m_stepEngine.isEmpty())
        return;
    EngineCatalogue catalogue(m_context.services.paths.resourceFile(QStringLiteral("se.dat")));
    // Each value handed over replaces the one before, so the last one is what the step shows.
    catalogue.readBlock(m_stepEngine, {CatalogueKey::GenText},
                        [this](CatalogueKey, const QString &value) { m_adviceText = value; });
}

void MetaWizard::showNotes()
{
    if (m_stepEngine.isEmpty())
        return;
    // Notes are gathered first and shown after the catalogue read has ended, so no message box
    // opens in the middle of reading. Each note gets its own box, in catalogue order.
    QStringList notes;
    EngineCatalogue catalogue(m_context.services.paths.resourceFile(QStringLiteral("se.dat")));
    catalogue.readBlock(m_stepEngine, {CatalogueKey::Notes},
                        [&notes](CatalogueKey, const QString &value) { notes.append(value); });
    for (const QString &note : notes) {
        m_adviceText = note;
        m_context.services.dialogs.message(note, MsgButtons::Ok, MsgIcon::Information);
    }
}

// Replaces whatever is in the box, unlike pasteKeywords, which adds to it.
void MetaWizard::pasteDescription()
{
    m_description->setPlainText(m_state.originalDescription);
}

// Repeats each of the top rows' words as often as its count, following the list's present order.
// Rows garden 3, tools 2 and seeds 1 append "garden garden garden tools tools seeds " with a blank
// at the end, so a second press continues cleanly after the first.
void MetaWizard::pasteKeywords()
{
    if (!m_keywords)
        return;
    QString text = m_keywordsBox->toPlainText();
    // A list with fewer than three rows gives only those it has.
    const int rows = qMin(TOP_KEYWORDS, m_keywords->topLevelItemCount());
    for (int i = 0; i < rows; ++i) {
        const QTreeWidgetItem *row = m_keywords->topLevelItem(i);
        // Column 1 holds the count as text; anything that is not a number reads as 0 and adds
        // nothing.
        const int times = row->text(1).toInt();
        for (int n = 0; n < times; ++n)
            text += row->text(0) + u' ';
    }
    m_keywordsBox->setPlainText(text);
}
