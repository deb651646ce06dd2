#include "platform/qtdialogservice.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

QtDialogService::QtDialogService(QWidget *parent)
    : m_parent(parent)
{
}

MsgAnswer QtDialogService::message(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(title.isEmpty() ? programTitle() : title);
    // Messages often quote file names, addresses and page text: never
    // let such text be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    default: break;
    }
    // Esc on a Yes/No box means No.
    if (buttons == MsgButtons::YesNo && box.clickedButton() == nullptr)
        return MsgAnswer::No;
    return MsgAnswer::Ok;
}

std::optional<QString> QtDialogService::inputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, title.isEmpty() ? programTitle() : title, prompt,
                                               QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtDialogService::qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        const QString name = parts[i].section(u'(', 0, 0).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(name.isEmpty() ? parts[i] : name, patterns.simplified());
    }
    return filters.join(QStringLiteral(";;"));
}

bool QtDialogService::showSave(CommonDialog &dialog)
{
    const QString chosen = QFileDialog::getSaveFileName(m_parent, dialog.dialogTitle, dialog.fileName, qtFilter(dialog.filter));
    if (chosen.isEmpty())
        return false;
    dialog.fileName = chosen;
    return true;
}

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
    const QColor chosen = QColorDialog::getColor(dialog.color, m_parent, dialog.dialogTitle);
    if (!chosen.isValid())
        return false;
    dialog.color = chosen;
    return true;
}
