#pragma once

#include "ftp/zipcommands.h"

#include <QToolButton>

// The picture button Command42 of the local pane: a click runs the
// compress command, and any drop on it the command once the drop has
// returned. It also shows Form3, the command's choice.
class ZipButton final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZipButton)

public:
    ZipButton(ZipCommands &commands, QWidget *parent = nullptr);

    // Form3, modal over owner: compress and upload, compress only, or
    // Cancel (also its close box).
    static ZipCommands::Choice showForm3(QWidget *owner);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    ZipCommands &m_commands;
};
