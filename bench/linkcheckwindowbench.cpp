// The link checker through its window, in a process of its own, so it is
// timed as the peers are (whole process, by the caller): the real Link
// Checker tab, offscreen, shown at a usual size, with the settings a user
// gets (endpoints.ini as shipped); Start is clicked and the program ends
// when the run has. Prints the run's time, the nodes in the tree and in
// the view, and a checksum of the view's rows (depth, open or closed,
// picture, key, text, tooltip) so two builds can be compared.
//
//   linkcheckwindowbench URL [depth=5] [shown|hidden]
//
// "hidden": the tab sits in a tab widget whose other page is the one on
// screen, as when the user looks at another sub-tab during the run.
// Run through bench/linkcheckwindow.sh.

#include "linkcheck/linkchecktab.h"
#include "linkcheck/linktree.h"
#include "tests/support/testtoolcontext.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

// One line per row: depth by indentation, open or closed, picture, key,
// text and tooltip.
void dumpItem(QByteArray &out, const QTreeWidgetItem *item, int depth, int &rows)
{
    ++rows;
    out += QByteArray(depth * 2, ' ') + (item->isExpanded() ? "+ " : "- ")
           + item->data(0, Qt::UserRole).toString().toUtf8() + ' '
           + item->data(0, Qt::UserRole + 1).toString().toUtf8() + " | " + item->text(0).toUtf8() + " | "
           + item->toolTip(0).toUtf8() + '\n';
    for (int i = 0; i < item->childCount(); ++i)
        dumpItem(out, item->child(i), depth + 1, rows);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: linkcheckwindowbench URL [depth=5] [shown|hidden]\n");
        return 2;
    }
    const QString depth = args.size() > 2 ? args.at(2) : QStringLiteral("5");
    const bool hidden = args.size() > 3 && args.at(3) == QLatin1String("hidden");

    TestToolContext tc;
    tc.env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
    tc.env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
    QTabWidget tabs;
    auto *tab = new LinkCheckTab(tc.context);
    tabs.addTab(tab, QStringLiteral("Link Checker"));
    tabs.addTab(new QWidget, QStringLiteral("Web Monitor"));
    tabs.resize(1000, 700);
    if (hidden)
        tabs.setCurrentIndex(1);
    tabs.show();
    tab->findChild<QLineEdit *>(QStringLiteral("Text4"))->setText(args.at(1));
    tab->findChild<QLineEdit *>(QStringLiteral("Text3"))->setText(depth);

    QElapsedTimer timer;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!tab->running())
            app.quit();
    });
    QTimer::singleShot(0, &app, [&] {
        timer.start();
        tab->findChild<QPushButton *>(QStringLiteral("Command7"))->click();
        poll.start();
    });
    app.exec();
    const qint64 ms = timer.elapsed();

    const QTreeWidget *view = tab->findChild<QTreeWidget *>(QStringLiteral("Tree"));
    QByteArray dump;
    int rows = 0;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        dumpItem(dump, view->topLevelItem(i), 0, rows);
    // LINKCHECK_VIEW_DUMP=FILE writes the rows out.
    if (const QString path = qEnvironmentVariable("LINKCHECK_VIEW_DUMP"); !path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(dump);
    }
    int errors = 0;
    for (int i = 1; i <= tab->tree().count(); ++i)
        errors += tab->tree().node(i).image == QLatin1String("error");
    std::printf("run %lld ms: %d nodes, %d rows in the view, %d broken, view %s\n", static_cast<long long>(ms),
                tab->tree().count(), rows, errors, QCryptographicHash::hash(dump, QCryptographicHash::Sha1).toHex().left(12).constData());
    return 0;
}
