#include "analyzer/wordfilebuilder.h"

#include "platform/textcodec.h"
#include "platform/textfile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Appends ceil(marks / 4) line breaks: what the original's chain of
// replacements (blank and separator to CR LF, CR and LF to "!", "!!" to
// "!", "!!" to CR LF, "!" to CR LF) makes of a run of breaks.
void appendBreaks(QString &out, int marks)
{
    for (int n = (marks + 3) / 4; n > 0; --n)
        out += QLatin1String("\r\n");
}

// Drops the markup of one line. The in-tag state carries over to the next
// line, so a tag spanning lines is dropped whole.
void dropMarkup(QStringView line, bool &inTag, QString &kept)
{
    kept.clear();
    for (const QChar c : line) {
        if (c == u'<')
            inTag = true;
        else if (c == u'>')
            inTag = false;
        else if (!inTag)
            kept += c;
    }
}

// Marks the word breaks of one line's text into out.
void markBreaks(QStringView text, const SeparatorSet &separators, QString &out)
{
    out.clear();
    int marks = 0;
    int blanks = 0;
    for (const QChar c : text) {
        if (c == u' ') {
            ++blanks;
            continue;
        }
        // Every two adjacent blanks became one before the blanks broke.
        marks += 2 * ((blanks + 1) / 2);
        blanks = 0;
        if (c == u'!' || c == u'\n') {
            marks += 1;
        } else if (separators.contains(c)) {
            marks += 2;
        } else {
            if (marks) {
                appendBreaks(out, marks);
                marks = 0;
            }
            out += c;
        }
    }
    marks += 2 * ((blanks + 1) / 2);
    appendBreaks(out, marks);
}

} // namespace

QString WordFileBuilder::wordFilePath(const QString &copyPath)
{
    const QFileInfo info(copyPath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot < 0 ? name + u'.' : name.left(dot + 1);
    return copyPath.left(copyPath.size() - name.size()) + stem + QStringLiteral("TXT");
}

int WordFileBuilder::percent(qint64 count, qint64 total)
{
    if (total <= 0)
        return 0;
    const qint64 scaled = count * 100;
    qint64 p = scaled / total;
    const qint64 twice = 2 * (scaled % total);
    if (twice > total || (twice == total && (p % 2) != 0))
        ++p;
    return int(p);
}

QString WordFileBuilder::convert(QStringView copy, const WordFileOptions &options, const WordFileProgress &progress)
{
    QString out;
    out.reserve(copy.size() + copy.size() / 4);
    QString kept;
    QString marked;
    bool inTag = false;
    qint64 counted = 0;
    int shown = -1;
    const qsizetype length = copy.size();

    qsizetype start = 0;
    while (start < length) {
        qsizetype end = start;
        while (end < length && copy[end] != u'\r')
            ++end;
        const QStringView line = copy.sliced(start, end - start);
        start = end;
        if (start < length) {
            ++start; // the CR
            if (start < length && copy[start] == u'\n')
                ++start;
        }

        // The count adds two for every line end, so a copy of lone CRs
        // passes its length; the percentage stops at 100.
        counted += line.size() + 2;
        const int p = std::min(percent(counted, length), 100);
        if (p != shown && (options.showMultiplesOfTen || p % 10 != 0)) {
            shown = p;
            if (progress.percent)
                progress.percent(p);
        }
        if (progress.yield)
            progress.yield();

        dropMarkup(line, inTag, kept);
        if (kept.isEmpty())
            continue;
        markBreaks(kept, options.separators, marked);
        if (marked == QLatin1String("\r\n"))
            continue;
        out += marked;
        out += QLatin1String("\r\n");
    }
    return out;
}

AnalyzerError WordFileBuilder::build(const QString &copyPath, const WordFileOptions &options,
                                     const WordFileProgress &progress)
{
    // A failed open or write is passed on at once: trying again cannot
    // make a missing folder or a full disk work.
    QFile copy(copyPath);
    if (!copy.open(QIODevice::ReadOnly))
        return copy.exists() ? AnalyzerError::pathFileAccess() : AnalyzerError::fileNotFound();
    const QString text = TextCodec::decodeAnsi(copy.readAll());
    copy.close();

    const QString words = convert(text, options, progress);
    if (!TextFile::writeBytes(wordFilePath(copyPath), words.toUtf8()))
        return AnalyzerError::pathFileAccess();
    return {};
}
