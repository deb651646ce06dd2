#pragma once

#include "platform/dialogservice.h"

#include <QPointer>
#include <QWidget>

// The dialog service that a person sees: Qt's message, input, file and
// colour dialogs over the given window.
class QtDialogService final : public DialogService
{
public:
    explicit QtDialogService(QWidget *parent = nullptr);
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    MsgAnswer message(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title, const QString &defaultText) override;
    bool showSave(CommonDialog &dialog) override;
    bool showOpen(CommonDialog &dialog) override;
    bool showColor(CommonDialog &dialog) override;
    Task<MsgAnswer> ask(QString text, MsgButtons buttons, MsgIcon icon, QString title) override;
    Task<std::optional<QString>> askInput(QString prompt, QString title, QString defaultText) override;
    Task<std::optional<QString>> askSave(CommonDialog dialog) override;

    // "HTML files (*.html, *.htm)|*.html;*.htm" as Qt's name filters.
    static QString qtFilter(const QString &filter);
    // "html" for a Qt name filter of HTML files ("HTML files (*.htm
    // *.html)"), else empty: what a save dialog adds to a name typed
    // without an extension, so that a browser opens a report as a page and
    // not as its source.
    static QString defaultSuffix(const QString &qtNameFilter);
    // The chosen file name with the suffix added when its name has no
    // extension.
    static QString withSuffix(const QString &fileName, const QString &suffix);

private:
    class QMessageBox *makeBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title);
    static MsgAnswer answerOf(class QMessageBox *box, int result, MsgButtons buttons);
    class QFileDialog *makeSaveDialog(const CommonDialog &dialog);
    static QString chosenSave(class QFileDialog *box);

    QPointer<QWidget> m_parent;
};
