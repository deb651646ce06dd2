/*
 * Shows Qt dialogs in two ways. The plain calls run a dialog with its own event loop and return
 * the answer directly, while the coroutine calls show a non-modal box and suspend until it reports
 * that it has finished. Message boxes and save dialogs share their set-up and the reading of their
 * answer between both ways, so a change there affects both. File filters arrive as pairs separated
 * by bars and are translated for Qt, and the chosen filter decides whether a saved file gets an
 * extension.
 */
#include "platform/qtdialogservice.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>

#include <memory>

QtDialogService::QtDialogService(QWidget *parent)
    : m_parent(parent)
{
}

namespace {

// A box a run asks with stays above the window but blocks none of it: the
// other tabs, their runs and the window's own close go on while it waits
// (a window blocked by a modal box ignores the desktop's close). The run
// that asked waits for the answer; its tab's controls are as the run set
// them.
void showAside(QDialog *box)
{
    // Set before show(), because Qt applies a changed modality to a visible window only after it
    // is hidden and shown again.
    box->setWindowModality(Qt::NonModal);
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace

// The caller must delete the box, even though it has a parent: that parent would otherwise keep it
// until the window itself goes.
QMessageBox *QtDialogService::makeBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title)
{
    auto *box = new QMessageBox(m_parent);
    box->setWindowTitle(title.isEmpty() ? programTitle() : title);
    // Messages often quote file names, addresses and page text: never
    // let such text be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    switch (icon) {
    case MsgIcon::None: box->setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box->setIcon(QMessageBox::Information); break;
    case MsgIcon::Exclamation: box->setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box->setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box->setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box->setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box->setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    return box;
}

// Any result that is not Yes, No or Cancel ends as Ok, apart from a Yes/No box closed without a
// button. The box must still exist here, since its clicked button is asked for.
MsgAnswer QtDialogService::answerOf(QMessageBox *box, int result, MsgButtons buttons)
{
    switch (result) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    default: break;
    }
    // Esc on a Yes/No box means No.
    if (buttons == MsgButtons::YesNo && box->clickedButton() == nullptr)
        return MsgAnswer::No;
    return MsgAnswer::Ok;
}

MsgAnswer QtDialogService::message(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title)
{
    const std::unique_ptr<QMessageBox> box(makeBox(text, buttons, icon, title));
    const int result = box->exec();
    return answerOf(box.get(), result, buttons);
}

// The arguments are taken by value so that they live in the coroutine for as long as it waits;
// references could outlast what they refer to.
Task<MsgAnswer> QtDialogService::ask(QString text, MsgButtons buttons, MsgIcon icon, QString title)
{
    const QPointer<QMessageBox> box = makeBox(text, buttons, icon, title);
    // The box has to survive its own closing, as answerOf() still reads it afterwards.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    // Gone with the run that asked, answered or not.
    const auto closeBox = qScopeGuard([box] { delete box.data(); });
    showAside(box);
    const auto done = co_await signalOf(box.data(), &QDialog::finished);
    // Without an answer, or when the box went away with its parent window, the result is the most
    // cautious one the buttons offer: Ok for a lone Ok, No for Yes/No, otherwise Cancel.
    if (!done || !box)
        co_return buttons == MsgButtons::Ok ? MsgAnswer::Ok : buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
    co_return answerOf(box.data(), std::get<0>(*done), buttons);
}

std::optional<QString> QtDialogService::inputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, title.isEmpty() ? programTitle() : title, prompt,
                                               QLineEdit::Normal, defaultText, &ok);
    // Cancelling differs from confirming an empty field, which returns an empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

Task<std::optional<QString>> QtDialogService::askInput(QString prompt, QString title, QString defaultText)
{
    const QPointer<QInputDialog> box = new QInputDialog(m_parent);
    box->setWindowTitle(title.isEmpty() ? programTitle() : title);
    box->setInputMode(QInputDialog::TextInput);
    box->setLabelText(prompt);
    box->setTextValue(defaultText);
    // Gone with the run that asked, answered or not.
    const auto closeBox = qScopeGuard([box] { delete box.data(); });
    showAside(box);
    const auto done = co_await signalOf(box.data(), &QDialog::finished);
    if (!done || !box || std::get<0>(*done) != QDialog::Accepted)
        co_return std::nullopt;
    co_return box->textValue();
}

// Takes the parts in pairs of name and patterns; a last name without patterns is dropped.
// Semicolons inside a pattern list become spaces, because Qt separates whole filters with ";;".
QString QtDialogService::qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // Cuts the name at its first bracket so that the patterns are not listed twice: "HTML
        // files (*.html, *.htm)" with "*.html;*.htm" becomes "HTML files (*.html *.htm)". A name
        // that starts with a bracket would end up empty and is used whole.
        const QString name = parts[i].section(u'(', 0, 0).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(name.isEmpty() ? parts[i] : name, patterns.simplified());
    }
    return filters.join(QStringLiteral(";;"));
}

QString QtDialogService::defaultSuffix(const QString &qtNameFilter)
{
    const qsizetype open = qtNameFilter.lastIndexOf(u'(');
    const qsizetype close = qtNameFilter.lastIndexOf(u')');
    // Looks at the last pair of brackets, since a name may contain others. Text without brackets
    // is taken as a bare pattern list.
    const QString patterns = open >= 0 && close > open ? qtNameFilter.mid(open + 1, close - open - 1) : qtNameFilter;
    const QStringList list = patterns.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
    for (const QString &pattern : list) {
        if (pattern.compare(QLatin1String("*.html"), Qt::CaseInsensitive) == 0
            || pattern.compare(QLatin1String("*.htm"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("html");
    }
    return {};
}

// "report" and "report." both become "report.html", while "report.txt" stays. Any inner dot counts
// as an extension, so "v1.2" stays too.
QString QtDialogService::withSuffix(const QString &fileName, const QString &suffix)
{
    if (suffix.isEmpty() || fileName.isEmpty())
        return fileName;
    // Only the last path component is examined; a dot in a folder name must not pass for an
    // extension.
    const QString name = QFileInfo(fileName).fileName();
    if (name.isEmpty() || (name.contains(u'.') && !name.endsWith(u'.')))
        return fileName;
    return fileName + (fileName.endsWith(u'.') ? QString() : QStringLiteral(".")) + suffix;
}

QFileDialog *QtDialogService::makeSaveDialog(const CommonDialog &dialog)
{
    auto *box = new QFileDialog(m_parent, dialog.dialogTitle, dialog.fileName, qtFilter(dialog.filter));
    box->setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own dialog adds the suffix before it asks about overwriting;
    // the desktop's dialog may not, so the name is looked at again below.
    box->setDefaultSuffix(defaultSuffix(box->selectedNameFilter()));
    // Follows the user's choice of filter: switching from HTML to a filter without an HTML pattern
    // clears the suffix again. The box is also the connection's context, so the captured pointer
    // cannot outlive it.
    QObject::connect(box, &QFileDialog::filterSelected, box,
                     [box](const QString &filter) { box->setDefaultSuffix(defaultSuffix(filter)); });
    return box;
}

// Empty means cancelled. A name that the dialog has already completed contains a dot and is not
// extended a second time.
QString QtDialogService::chosenSave(QFileDialog *box)
{
    if (box->result() != QDialog::Accepted || box->selectedFiles().isEmpty())
        return {};
    return withSuffix(box->selectedFiles().constFirst(), defaultSuffix(box->selectedNameFilter()));
}

// The caller's file name changes only when a file was chosen; after a cancel it still holds the
// proposed name.
bool QtDialogService::showSave(CommonDialog &dialog)
{
    const std::unique_ptr<QFileDialog> box(makeSaveDialog(dialog));
    box->exec();
    const QString chosen = chosenSave(box.get());
    if (chosen.isEmpty())
        return false;
    dialog.fileName = chosen;
    return true;
}

// Works on its own copy of the settings, so the chosen name comes back as the result and the
// caller stores it.
Task<std::optional<QString>> QtDialogService::askSave(CommonDialog dialog)
{
    const QPointer<QFileDialog> box = makeSaveDialog(dialog);
    // Also runs when the task is destroyed while waiting. If the parent window has deleted the box
    // first, the pointer is null and the delete does nothing.
    const auto closeBox = qScopeGuard([box] { delete box.data(); });
    showAside(box);
    const auto done = co_await signalOf(box.data(), &QDialog::finished);
    if (!done || !box)
        co_return std::nullopt;
    const QString chosen = chosenSave(box.data());
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen;
}

// Qt returns an empty name on cancel. The name is passed on as chosen, with no suffix added.
bool QtDialogService::showOpen(CommonDialog &dialog)
{
    const QString chosen = QFileDialog::getOpenFileName(m_parent, dialog.dialogTitle, dialog.fileName, qtFilter(dialog.filter));
    if (chosen.isEmpty())
        return false;
    dialog.fileName = chosen;
    return true;
}

bool QtDialogService::showColor(CommonDialog &dialog)
{
    // The colour number holds red in its lowest byte, then green, then blue: 33023 is 255 + 256 *
    // 128, so red 255, green 128 and blue 0. Bits above these three bytes are ignored here and are
    // gone from the number written back.
    const QColor start(dialog.color & 0xFF, (dialog.color >> 8) & 0xFF, (dialog.color >> 16) & 0xFF);
    const QColor chosen = QColorDialog::getColor(start, m_parent, dialog.dialogTitle);
    // An invalid colour is how Qt reports a cancelled dialog; black is valid and must not be
    // mistaken for it.
    if (!chosen.isValid())
        return false;
    dialog.color = chosen.red() + 256 * chosen.green() + 65536 * chosen.blue();
    return true;
}
