#pragma once

#include "frame/toolshutdown.h"
#include "platform/dialogservice.h"
#include "platform/endpoints.h"
#include "platform/httpcontrol.h"
#include "platform/services.h"

#include <QString>

#include <functional>

class PopupMenu;

// What the main window hands to each tool tab besides the shared services:
// its one popup-menu object (the named menus are built once at load), its
// one common dialog, and its caption, which the tools use as a status line
// ("Tarnwick" at rest, "Tarnwick - ..." while they work); and the
// program's end, which every tool with a run joins (ToolShutdown).
struct ToolContext
{
    Services &services;
    PopupMenu &menus;
    CommonDialog &commonDialog;
    std::function<void(const QString &)> setCaption;
    ToolShutdown shutdown{};

    // Every HTTP control of a tool gets the network time limits and the
    // page limit this way.
    void prepareHttp(HttpControl &http) const
    {
        http.setTimeouts(services.endpoints.connectTimeout(), services.endpoints.stallTimeout());
        http.setTimeLimit(services.endpoints.requestTimeLimit());
        http.setPageLimit(services.endpoints.pageLimit());
    }
};
