#pragma once

// What the Analyzer's benches share: the real pages they analyse (Debian's
// python3.11-doc HTML: its largest page, and the set's pages run together
// to a size), the two shell pipelines a user would time a word count of a
// page with, and a whole process timed from its start to its end.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace AnalyzerPages {

inline const QString DOCS = QStringLiteral("/usr/share/doc/python3.11/html");

// Tags out, words one a line, lower case; then counted by sorting or by a
// hash table. In the C locale; $0 is the input (a file, or the command
// fetching it), the counts go to /dev/null.
struct Pipeline
{
    const char *name;
    const char *counting;
};
inline const Pipeline PIPELINES[] = {
    {"sort", "sort | uniq -c | sort -rn"},
    {"mawk", "mawk '{c[$0]++} END {for (w in c) print c[w], w}'"},
};

inline QString pipelineOnFile(const Pipeline &p)
{
    return QStringLiteral("sed 's/<[^>]*>/ /g' < \"$0\" | tr -cs 'A-Za-z0-9' '\\n' | tr A-Z a-z | %1 > /dev/null")
        .arg(QLatin1String(p.counting));
}

inline QString pipelineOnUrl(const Pipeline &p)
{
    return QStringLiteral("curl -s \"$0\" | sed 's/<[^>]*>/ /g' | tr -cs 'A-Za-z0-9' '\\n' | tr A-Z a-z | %1 > /dev/null")
        .arg(QLatin1String(p.counting));
}

inline QProcessEnvironment cLocale()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return environment;
}

// The wall time of a whole process, its output to /dev/null; -1 when it
// failed.
inline double timedMs(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment = cLocale())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

inline double pipelineMs(const QString &script, const QString &input)
{
    return timedMs(QStringLiteral("sh"), {QStringLiteral("-c"), script, input});
}

inline QStringList docsPages()
{
    QStringList pages;
    QDirIterator it(DOCS, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << it.next();
    pages.sort();
    return pages;
}

inline QString largestPage(const QStringList &pages)
{
    if (pages.isEmpty())
        return {};
    return *std::max_element(pages.cbegin(), pages.cend(), [](const QString &a, const QString &b) {
        return QFileInfo(a).size() < QFileInfo(b).size();
    });
}

// The docs pages one after the other, from the first again when they run
// out, to at least the size.
inline bool writeJoined(const QStringList &pages, qint64 bytes, const QString &path)
{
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

struct Input
{
    QString name;
    QString path;
};

// The inputs of a list of sizes in megabytes: 0 stands for the largest
// docs page as it is (2.4 MB), any other size for pages joined to it.
inline bool makeInputs(const QList<double> &sizes, const QString &folder, QList<Input> &inputs)
{
    const QStringList pages = docsPages();
    if (pages.isEmpty())
        return false;
    for (const double mb : sizes) {
        if (mb <= 0) {
            const QString page = largestPage(pages);
            const QString path = folder + QStringLiteral("/") + QFileInfo(page).fileName();
            QFile::remove(path);
            if (!QFile::copy(page, path))
                return false;
            inputs.append({QFileInfo(page).fileName(), path});
            continue;
        }
        const QString path = folder + QStringLiteral("/docs%1.html").arg(mb);
        if (!writeJoined(pages, qint64(mb * 1024 * 1024), path))
            return false;
        inputs.append({QStringLiteral("docs pages, %1 MB").arg(mb), path});
    }
    return true;
}

inline QList<double> sizesFrom(const QStringList &args, int first)
{
    QList<double> sizes;
    for (int i = first; i < args.size(); ++i)
        sizes << args.at(i).toDouble();
    if (sizes.isEmpty())
        sizes = {1, 0, 6, 20, 80};
    return sizes;
}

inline double megabytesOf(const QString &path)
{
    return double(QFileInfo(path).size()) / (1024 * 1024);
}

} // namespace AnalyzerPages
