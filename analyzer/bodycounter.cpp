#include "analyzer/bodycounter.h"

#include <QFile>

#include "analyzer/wordfilebuilder.h"
#include "analyzer/wordtable.h"

namespace {

// A WordFile line as a word: no blanks around it, no CR, LF or tab in it,
// lower case. The buffer is reused from line to line, so a word already in
// the table costs no allocation.
void wordOf(QStringView line, QString &word)
{
    while (!line.isEmpty() && line.front() == u' ')
        line = line.sliced(1);
    while (!line.isEmpty() && line.back() == u' ')
        line.chop(1);
    word.resize(line.size());
    QChar *out = word.data();
    bool ascii = true;
    for (const QChar c : line) {
        char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == u'\t')
            continue;
        if (u >= 0x80)
            ascii = false;
        else if (u >= u'A' && u <= u'Z')
            u = char16_t(u + 32);
        *out++ = QChar(u);
    }
    word.resize(out - word.constData());
    if (!ascii)
        word = std::move(word).toLower();
}

} // namespace

void BodyCounter::countWordFile(QStringView wordFile, WordTable &table, const AnalyzerProgress &progress)
{
    const qsizetype length = wordFile.size();
    qint64 counted = 0;
    int shown = -1;
    QString word;
    word.reserve(64);
    qsizetype start = 0;
    while (start < length) {
        // Lines end in CR LF; a token holds neither CR nor LF.
        qsizetype end = wordFile.indexOf(u'\r', start);
        if (end < 0)
            end = length;
        const QStringView line = wordFile.sliced(start, end - start);
        start = end + 2;

        wordOf(line, word);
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
    // at CR or CR LF only. It is a temporary file, left for a look after
    // the run, written straight.
    {
        QFile copy(copyPath);
        const QByteArray bytes = pageText.toUtf8() + "\r\n";
        const bool written = copy.open(QIODevice::WriteOnly | QIODevice::Truncate) && copy.write(bytes) == bytes.size();
        copy.close();
        if (!written)
            return AnalyzerError::pathFileAccess();
    }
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
    // Written as UTF-8 by the conversion just now.
    const QString words = QString::fromUtf8(file.readAll());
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
