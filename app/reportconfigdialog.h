#pragma once

#include "frame/reportstyle.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
struct CommonDialog;
struct Services;

// "Report Configuration" (Form4): edits the report style. It keeps a
// pending copy of all 34 values, which its controls change; OK and Apply
// write the whole copy, Cancel and the close box drop it. "Show Sample"
// writes and opens the sample report from the pending copy.
//
// Open it modal over the main window, without a nested event loop:
//   QApplication::setOverrideCursor(Qt::WaitCursor);   // as the menu item does
//   auto *dialog = new ReportConfigDialog(services, commonDialog, mainWindow);
//   dialog->setAttribute(Qt::WA_DeleteOnClose);
//   dialog->open();
// Its load restores an hourglass the opener set.
class ReportConfigDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportConfigDialog)

public:
    ReportConfigDialog(Services &services, CommonDialog &commonDialog, QWidget *parent = nullptr);

    const ReportStyle &pending() const { return m_pending; }

    // SaveReportSettings: writes the pending copy.
    void saveReportSettings();

private:
    struct Swatch
    {
        QPushButton *button = nullptr;
        QString ReportStyle::*hex = nullptr;
        QString ReportStyle::*dec = nullptr;
    };
    struct NumberField
    {
        QLineEdit *box = nullptr;
        QString ReportStyle::*value = nullptr;
        QString resetText;
    };

    QPushButton *makeSwatch(const char *name, QString ReportStyle::*hex, QString ReportStyle::*dec,
                            const QString &meaning);
    QLineEdit *makeNumberField(const char *name, QString ReportStyle::*value, const char *resetText);
    QWidget *makeSizeBox(QLineEdit *&box, const char *boxName, const char *upDownName, const QString &meaning);
    QComboBox *makeFontBox(const char *name, const QString &meaning);
    QCheckBox *makeFlagBox(const char *name, const char *caption, QString ReportStyle::*flag);

    void showSwatch(const Swatch &swatch);
    void chooseColour(const Swatch &swatch);
    void checkNumber(const NumberField &field);
    void stepSize(QLineEdit *box, int step);
    void storeSize(QLineEdit *box);
    void choosePicture(bool large);
    void insertCopyrightSymbol();
    void showSample();
    void load();

    Services &m_services;
    CommonDialog &m_commonDialog;
    ReportStyle m_pending;

    QList<Swatch> m_swatches;
    QList<NumberField> m_numberFields;
    QLineEdit *m_borderWidth = nullptr;
    QLineEdit *m_cellPadding = nullptr;
    QLineEdit *m_cellSpacing = nullptr;
    QLineEdit *m_bodySize = nullptr;
    QLineEdit *m_headerSize = nullptr;
    QLineEdit *m_standardSize = nullptr;
    QComboBox *m_bodyFont = nullptr;
    QComboBox *m_headerFont = nullptr;
    QComboBox *m_standardFont = nullptr;
    QCheckBox *m_showDate = nullptr;
    QCheckBox *m_showTime = nullptr;
    QCheckBox *m_useLarge = nullptr;
    QCheckBox *m_useSmall = nullptr;
    QPlainTextEdit *m_copyright = nullptr;
    QPushButton *m_copyrightSymbol = nullptr;
};
