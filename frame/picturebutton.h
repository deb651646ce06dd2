#pragma once

#include <QIcon>
#include <QSize>
#include <QString>
#include <QToolButton>

// The small picture buttons of the tabs: a 16-pixel icon whose meaning is
// its tooltip and, for screen readers, its accessible name.
namespace PictureButton {

inline QToolButton *create(QWidget *parent, const QString &name, const QIcon &icon, const QString &meaning)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setToolTip(meaning);
    button->setAccessibleName(meaning);
    return button;
}

} // namespace PictureButton
