#pragma once

class ShellService;

// Hands the shell's URLs to the desktop (Qt's desktop services): the
// program installs it at start, so that the shell itself needs no Qt Gui.
class DesktopUrls final
{
public:
    DesktopUrls() = delete;

    static void install(ShellService &shell);
};
