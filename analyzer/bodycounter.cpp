#include "analyzer/bodycounter.h"

#include <algorithm>

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "analyzer/wordfilebuilder.h"
#include "analyzer/wordtable.h"

namespace {

// How much of a file is written or read at a time, and so how often the
// progress moves and the window gets its turn.
constexpr qsizetype WRITE_CHARACTERS = 128 * 1024;
constexpr qint64 READ_BYTES = 256 * 1024;

// A WordFile line as a word: no blanks around it, no CR, LF or tab in it,
// lower case. Apostrophes at its ends are quote marks, not part of it: the
// word list keeps the apostrophe in words ("don't"), so a page's quoted
// 'spring' or a lone ' would otherwise be counted as words. The buffer is
// reused from line to line, so a word already in the table costs no
// allocation.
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
    qsizetype first = 0;
    while (first < word.size() && word.at(first) == u'\'')
        ++first;
    qsizetype last = word.size();
    while (last > first && word.at(last - 1) == u'\'')
        --last;
    if (first > 0 || last < word.size())
        word = word.sliced(first, last - first);
    if (!ascii)
        word = std::move(word).toLower();
}

} // namespace

void BodyCounter::countWordFile(QStringView wordFile, WordTable &table)
{
    QString word;
    word.reserve(64);
    qsizetype start = 0;
    while (start < wordFile.size()) {
        // Lines end in CR LF; a token holds neither CR nor LF.
        qsizetype end = wordFile.indexOf(u'\n', start);
        if (end < 0)
            end = wordFile.size();
        wordOf(wordFile.sliced(start, end - start), word);
        if (!word.isEmpty())
            table.countBody(word);
        start = end + 1;
    }
}

AnalyzerError BodyCounter::writeCopy(const QString &pageText, const QString &copyPath, const AnalyzerProgress &progress)
{
    // The copy keeps the page's own line ends: the conversion ends a line
    // at CR or CR LF only. It is a temporary file, left for a look after
    // the run, written straight and in pieces, so that a large page is
    // not held twice.
    QFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return AnalyzerError::pathFileAccess();
    const QStringView text(pageText);
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    QByteArray bytes;
    for (qsizetype at = 0; at < text.size(); at += WRITE_CHARACTERS) {
        const QStringView piece = text.sliced(at, std::min(WRITE_CHARACTERS, text.size() - at));
        bytes.resize(toUtf8.requiredSpace(piece.size()));
        bytes.truncate(toUtf8.appendToBuffer(bytes.data(), piece) - bytes.constData());
        if (copy.write(bytes) != bytes.size())
            return AnalyzerError::pathFileAccess();
        progress.yieldNow();
        if (progress.stopRequested())
            return analysisStopped();
    }
    if (copy.write("\r\n", 2) != 2 || !copy.flush())
        return AnalyzerError::pathFileAccess();
    return {};
}

AnalyzerError BodyCounter::readWordFile(const QString &wordFilePath, WordTable &table, const AnalyzerProgress &progress)
{
    QFile file(wordFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return AnalyzerError::fileNotFound();
    // Written as UTF-8 by the conversion just now; read a piece at a time,
    // the last line of a piece waiting for the rest of it.
    const qint64 total = file.size();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QByteArray bytes(READ_BYTES, Qt::Uninitialized);
    QString text;
    qint64 read = 0;
    int shown = -1;
    while (true) {
        const qint64 n = file.read(bytes.data(), READ_BYTES);
        if (n < 0)
            return AnalyzerError::pathFileAccess();
        if (n == 0)
            break;
        read += n;
        const qsizetype carried = text.size();
        text.resize(carried + utf8.requiredSpace(n));
        text.truncate(utf8.appendToBuffer(text.data() + carried, QByteArrayView(bytes.constData(), n)) - text.constData());
        const qsizetype lastLine = text.lastIndexOf(u'\n') + 1;
        countWordFile(QStringView(text).first(lastLine), table);
        text.remove(0, lastLine);

        const int p = std::min(WordFileBuilder::percent(read, total), 100);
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
        if (progress.stopRequested())
            return analysisStopped();
    }
    countWordFile(text, table);
    return {};
}

AnalyzerError BodyCounter::count(const QString &pageText, const QString &copyPath, WordTable &table,
                                 const Options &options, const AnalyzerProgress &progress)
{
    if (const AnalyzerError e = writeCopy(pageText, copyPath, progress))
        return e;
    progress.yieldNow();
    progress.setStatus(QStringLiteral("Please wait..."));
    progress.showBar(true);

    WordFileProgress reading;
    reading.percent = [&progress](int p) {
        progress.setStatus(QStringLiteral("Reading: %1%").arg(p));
        progress.setBar(p);
    };
    reading.yield = progress.yield;
    reading.stopped = progress.stopped;
    if (const AnalyzerError e = WordFileBuilder::build(copyPath, WordFileOptions::analyzer(), reading))
        return e;
    progress.setStatus(QString());
    progress.setBar(0);
    progress.yieldNow();

    const QString wordFilePath = WordFileBuilder::wordFilePath(copyPath);
    const AnalyzerError e = readWordFile(wordFilePath, table, progress);
    QFile::remove(wordFilePath);
    if (e)
        return e;
    progress.setStatus(QString());
    progress.showBar(false);
    progress.yieldNow();
    progress.setBar(0);

    table.removeWords(options.ignoreWords);
    if (options.ignoreNumbers)
        table.removeNumbers();
    progress.yieldNow();
    table.computeShares();
    progress.yieldNow();
    table.sortByBody();
    return {};
}
