#pragma once

#include "promotion/copybuilder.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QGroupBox;
class QLabel;
class QScrollArea;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
struct GeneratorState;
struct ToolContext;

// "META Wizard": asks, engine by engine, for the DESCRIPTION and KEYWORDS
// texts of each targeted copy, one step per engine ticked in the
// Generator's List7, in list order. The ticks are read afresh at every
// step. Each step shows the engine's advice from the engine catalogue;
// "More" shows its notes, and two buttons paste the page's own description
// and its top keywords. The last step's "&Finish" hands the steps on
// (copiesRequested) and closes the wizard; "&Cancel", Esc and the close box
// close it without building anything.
//
// Controls carry their fixed names as objectName: Label3, Label1, Text1,
// Command1, Label2, Text2, Command2, Frame2 with Label4 (in the scroll area
// adviceArea) and Command5 ("More"),
// Command3 ("&Cancel") and Command4 ("&Next Step" / "&Finish").
class MetaWizard final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MetaWizard)

public:
    // engines and keywords are the Generator's List7 and List10; state is the
    // generator state, whose CopyDescriptions and CopyKeywords the wizard
    // fills and whose OriginalDescription it pastes.
    MetaWizard(ToolContext &context, GeneratorState &state, QListWidget &engines, QTreeWidget &keywords,
               QWidget *parent = nullptr);
    ~MetaWizard() override;

    // Sets the wizard up on the first ticked engine, with nothing collected.
    void start();

    QString stepEngine() const { return m_stepEngine; }
    int stepIndex() const { return m_stepIndex; }
    // The engines of the finished steps, in step order.
    QStringList stepEngines() const { return m_stepEngines; }
    QString adviceText() const { return m_adviceText; }

Q_SIGNALS:
    // "&Finish": one step per engine, with the texts entered for it.
    void copiesRequested(const QList<CopyStep> &steps);

private:
    void nextOrFinish();
    void storeStep();
    void showStep(int index);
    void loadEngineAdvice();
    void showNotes();
    void pasteDescription();
    void pasteKeywords();
    int nextTicked(int after) const;
    int lastTicked() const;

    ToolContext &m_context;
    GeneratorState &m_state;
    QPointer<QListWidget> m_engines;
    QPointer<QTreeWidget> m_keywords;

    QString m_stepEngine;
    int m_stepIndex = -1;
    QStringList m_stepEngines;
    QString m_adviceText;

    QLabel *m_intro = nullptr;
    QLabel *m_descriptionLabel = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QToolButton *m_pasteDescription = nullptr;
    QLabel *m_keywordsLabel = nullptr;
    QPlainTextEdit *m_keywordsBox = nullptr;
    QToolButton *m_pasteKeywords = nullptr;
    QGroupBox *m_frame = nullptr;
    QLabel *m_advice = nullptr;
    QScrollArea *m_adviceArea = nullptr;
    QPushButton *m_more = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_next = nullptr;
};
