#include "analyzer/bodycounter.h"

#include "analyzer/wordfilebuilder.h"
#include "analyzer/wordtable.h"
#include "platform/textcodec.h"
#include "platform/textfile.h"

#include <QFile>

namespace {

// A WordFile line as a word: no blanks around it, no CR, LF or tab in it,
// lower case.
QString wordOf(QStringView line)
{
    while (!line.isEmpty() && line.front() == u' ')
        line = line.sliced(1);
    while (!line.isEmpty() && line.back() == u' ')
        line.chop(1);
    QString word;
    word.reserve(line.size());
    for (const QChar c : line) {
        if (c != u'\r' && c != u'\n' && c != u'\t')
            word += c;
    }
    return word.toLower();
}

} // namespace

void BodyCounter::countWordFile(QStringView wordFile, WordTable &table, const AnalyzerProgress &progress)
{
    const qsizetype length = wordFile.size();
    qint64 counted = 0;
    int shown = -1;
    qsizetype start = 0;
    while (start < length) {
        qsizetype end = wordFile.indexOf(u"\r\n", start);
        if (end < 0)
            end = length;
        const QStringView line = wordFile.sliced(start, end - start);
        start = end + 2;

        const QString word = wordOf(line);
        if (!word.isEmpty())
            table.countBody(word);

        counted += word.size() + 2;
        const int p = std::min(WordFileBuilder::percent(counted, length), 100);
        if (p != shown) {
            shown = p;
            if (p == 0)
                progress.setStatus(QStringLiteral("Please wait..."));
            if (p % 10 != 0) {
                progress.setBar(p);
                progress.setStatus(QStringLiteral("Analyzing: %1%").arg(p));
            }
        }
        progress.yieldNow();
    }
}

AnalyzerError BodyCounter::count(const QString &pageText, const QString &copyPath, WordTable &table,
                                 const Options &options, const AnalyzerProgress &progress)
{
    // The copy keeps the page's own line ends: the conversion ends a line
    // at CR or CR LF only.
    if (!TextFile::writeBytes(copyPath, pageText.toUtf8() + "\r\n"))
        return AnalyzerError::pathFileAccess();
    progress.yieldNow();
    progress.setStatus(QStringLiteral("Please wait..."));
    progress.showBar(true);

    WordFileProgress reading;
    reading.percent = [&progress](int p) {
        progress.setStatus(QStringLiteral("Reading: %1%").arg(p));
        progress.setBar(p);
    };
    reading.yield = progress.yield;
    if (const AnalyzerError e = WordFileBuilder::build(copyPath, WordFileOptions::analyzer(), reading))
        return e;
    progress.setStatus(QString());
    progress.setBar(0);
    progress.yieldNow();

    const QString wordFilePath = WordFileBuilder::wordFilePath(copyPath);
    QFile file(wordFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return AnalyzerError::fileNotFound();
    const QString words = TextCodec::decodeAnsi(file.readAll());
    file.close();
    file.remove();

    countWordFile(words, table, progress);
    progress.setStatus(QString());
    progress.showBar(false);
    progress.yieldNow();
    progress.setBar(0);

    table.removeWords(options.ignoreWords);
    if (options.ignoreNumbers)
        table.removeNumbers();
    table.computeShares();
    table.sortByBody();
    return {};
}
