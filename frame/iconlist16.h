#pragma once

#include <QIcon>
#include <QList>

// The main window's 16×16 icon list: the pictures of the popup menus and
// of the side bar. The menus count its pictures from 1 and the side bar's
// logo from 0, so one picture serves both: number 2 (index 1) is the
// product's emblem.
class IconList16 final
{
public:
    enum Picture {
        Edit = 1,
        Emblem = 2,
        Open = 3,
        Save = 4,
        Delete = 5,
        WebLink = 6,
        Page = 7,
        WebSearch = 8,
        Mail = 9,
        Help = 10,
        Download = 11,
        Execute = 12,
        AddToBatch = 13,
        Upload = 14,
        Folder = 15,
        UploadFolder = 16,
        Document = 17,
        MoveUp = 18,
        MoveDown = 19,
        Print = 20,
        View = 21,
    };
    static constexpr int Count = 21;

    // Drawn once for 1× and 2× screens.
    static QList<QIcon> create();
};
