/*
 * Turns clicks and drops on a tool button into calls on a ZipCommands object, and builds the modal
 * box that asks how to compress. The button holds only a reference to that object, which must
 * therefore outlive it. Clicks travel by signal connection, drops by the event handlers. The box
 * uses no button state and hands its answer back as a return value.
 */
#include "ftp/zipbutton.h"

#include "platform/dialogservice.h"

#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

ZipButton::ZipButton(ZipCommands &commands, QWidget *parent)
    : QToolButton(parent)
    , m_commands(commands)
{
    setObjectName(QStringLiteral("Command42"));
    setIcon(QIcon::fromTheme(QStringLiteral("package-x-generic"), style()->standardIcon(QStyle::SP_DriveFDIcon)));
    setIconSize(QSize(16, 16));
    const QString meaning = QStringLiteral("Compress the selected files; drop a remote .zip file here to unzip it");
    setToolTip(meaning);
    setAccessibleName(meaning);
    setAcceptDrops(true);
    connect(this, &QToolButton::clicked, &m_commands, &ZipCommands::Command42_Click);
}

void ZipButton::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers the later move and drop events only if the enter event is accepted. The dragged
    // data is not examined.
    event->acceptProposedAction();
}

void ZipButton::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void ZipButton::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    // The drag's origin is read inside this call, so it has to happen before the drop returns.
    m_commands.Command42_OLEDragDrop();
}

ZipCommands::Choice ZipButton::showForm3(QWidget *owner)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("Form3"));
    dialog.setWindowTitle(DialogService::programTitle());
    using Choice = ZipCommands::Choice;
    Choice choice = Choice::None;

    auto *picture = new QLabel(&dialog);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto *question = new QLabel(QStringLiteral("Do you wish to compress and upload, or compress only?"), &dialog);
    question->setObjectName(QStringLiteral("Label1"));
    question->setWordWrap(true);

    // The handler refers to the locals dialog and choice, which exec() below keeps alive; chosen
    // is copied because the parameter is gone by the time of a click.
    const auto button = [&](const char *name, const QString &caption, Choice chosen) {
        auto *b = new QPushButton(caption, &dialog);
        b->setObjectName(QString::fromLatin1(name));
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog, &choice, chosen] {
            choice = chosen;
            dialog.accept();
        });
        return b;
    };
    auto *upload = button("Command1", QStringLiteral("Compress and upload"), Choice::CompressAndUpload);
    auto *only = button("Command2", QStringLiteral("Compress only"), Choice::CompressOnly);
    auto *cancel = button("Command3", QStringLiteral("Cancel"), Choice::None);
    upload->setDefault(true);

    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(question, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(upload);
    buttons->addWidget(only);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // The result of exec() is dropped because Cancel accepts too, with None; Escape runs no
    // handler and leaves the initial None.
    dialog.exec();
    return choice;
}
