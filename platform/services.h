#pragma once

class AppPaths;
class AppSettings;
class DialogService;
class Endpoints;
class Registry;
class ShellService;

// What the frame hands to every tool: the stores, the folders, the
// outside addresses, the dialogs and the shell. All are owned by main()
// and outlive every window.
struct Services
{
    AppPaths &paths;
    Registry &registry;
    AppSettings &appSettings;
    Endpoints &endpoints;
    DialogService &dialogs;
    ShellService &shell;
};
