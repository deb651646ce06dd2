// How live the Analyzer's window stays while it analyses a large page: the
// tab is built offscreen, Analyze runs on a local page (Debian's
// python3.11-doc pages run together to the sizes asked for), and a timer
// of 5 ms notes the longest stretch in which the event loop got no turn,
// from the click to the filled word table. Prints it beside the run's
// time.
//
//   build/bench/analyzerwindowbench [megabytes...=20 80]

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "analyzer/analyzertab.h"
#include "tests/support/testtoolcontext.h"

namespace {

bool writeJoined(qint64 bytes, const QString &path)
{
    QStringList pages;
    QDirIterator it(QStringLiteral("/usr/share/doc/python3.11/html"), {QStringLiteral("*.html")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << it.next();
    pages.sort();
    QFile out(path);
    if (pages.isEmpty() || !out.open(QIODevice::WriteOnly))
        return false;
    for (qsizetype i = 0; out.size() < bytes; i = (i + 1) % pages.size()) {
        QFile page(pages.at(i));
        if (!page.open(QIODevice::ReadOnly) || out.write(page.readAll()) < 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << atoi(argv[i]);
    if (sizes.isEmpty())
        sizes = {20, 80};

    QTemporaryDir dir;
    std::printf("%6s %10s %16s %8s\n", "MB", "run ms", "longest gap ms", "rows");
    for (const int mb : sizes) {
        const QString page = dir.filePath(QStringLiteral("docs%1.html").arg(mb));
        if (!writeJoined(qint64(mb) * 1024 * 1024, page)) {
            std::fprintf(stderr, "no python3.11-doc pages to join\n");
            return 1;
        }
        TestToolContext tc;
        tc.env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
        tc.env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
        // Yes to the large-file question, no to the save question.
        tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        tc.env.dialogs.answerMessage(MsgAnswer::No);
        AnalyzerTab tab(tc.context);
        tab.resize(900, 700);
        tab.show();
        tab.findChild<QLineEdit *>(QStringLiteral("Text22"))->setText(page);
        QCoreApplication::processEvents();

        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer ticks;
        ticks.setInterval(5);
        QElapsedTimer run;
        const QLabel *status = tab.findChild<QLabel *>(QStringLiteral("anaSTATUS"));
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 gap = sinceTick.restart();
            longest = std::max(longest, gap);
            if (gap > 50)
                std::printf("       a gap of %lld ms, %lld ms into the run, before \"%s\"\n", static_cast<long long>(gap),
                            static_cast<long long>(run.elapsed()), qPrintable(status->text()));
        });
        ticks.start();
        run.start();
        sinceTick.start();
        // The run goes on from the event loop; this loop ends with it.
        QEventLoop untilDone;
        QObject::connect(&tab, &AnalyzerTab::analysisFinished, &untilDone, &QEventLoop::quit);
        tab.findChild<QPushButton *>(QStringLiteral("Command35"))->click();
        if (tab.isRunning())
            untilDone.exec();
        longest = std::max(longest, sinceTick.elapsed());
        const qint64 runMs = run.elapsed();
        ticks.stop();
        std::printf("%6d %10lld %16lld %8d\n", mb, static_cast<long long>(runMs), static_cast<long long>(longest),
                    tab.findChild<QTreeWidget *>(QStringLiteral("ListView2"))->topLevelItemCount());
        std::fflush(stdout);
    }
    return 0;
}
