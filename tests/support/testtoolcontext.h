#pragma once

#include "frame/toolcontext.h"
#include "platform/popupmenu.h"
#include "tests/support/testenvironment.h"

// A ToolContext over a TestEnvironment: scripted dialogs, recording shell,
// a popup-menu object of its own and a caption the test can read.
class TestToolContext final
{
public:
    TestToolContext()
        : context{env.services, menus, commonDialog, [this](const QString &text) { caption = text; }}
    {
    }

    TestEnvironment env;
    PopupMenu menus;
    CommonDialog commonDialog;
    QString caption = QStringLiteral("Tarnwick");
    ToolContext context;
};
