#include "analyzer/bodycounter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <QHash>

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "analyzer/htmlentities.h"
#include "analyzer/inorderwork.h"
#include "analyzer/wordfilebuilder.h"
#include "analyzer/wordtable.h"

namespace {

// How much of a file is written or read at a time, and so how often the
// progress moves and the window gets its turn.
constexpr qsizetype WRITE_CHARACTERS = 128 * 1024;

// A WordFile line as a word: no blanks around it, no CR, LF or tab in it,
// lower case. Apostrophes at its ends are quote marks, not part of it: the
// word list keeps the apostrophe in words ("don't"), so a page's quoted
// 'spring' or a lone ' would otherwise be counted as words. The buffer is
// reused from line to line, so a word already in the table costs no
// allocation.
void wordOfLine(QStringView line, QString &word)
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

void BodyCounter::wordOf(QStringView line, QString &word)
{
    wordOfLine(line, word);
}

namespace {

// The words of one stretch of the page and how often each came, in the
// order they first came.
class StretchCount final
{
public:
    void add(QStringView lines)
    {
        BodyCounter::eachWord(lines, m_word, [this](const QString &word) {
            const auto it = m_index.constFind(word);
            if (it == m_index.cend()) {
                m_index.insert(word, m_words.size());
                m_words.append({word, 1});
            } else {
                ++m_words[*it].second;
            }
        });
    }

    // Appends this stretch's words to the counts of the stretches before.
    void mergeInto(WordCounts &counts, QHash<QString, qsizetype> &index) const
    {
        for (const auto &[word, n] : m_words) {
            const auto it = index.constFind(word);
            if (it == index.cend()) {
                index.insert(word, counts.size());
                counts.append({word, n});
            } else {
                counts[*it].second += n;
            }
        }
    }

private:
    QString m_word;
    QHash<QString, qsizetype> m_index;
    WordCounts m_words;
};

// Where the page is split into stretches converted at once: after about
// every `size` characters, just after an LF (and a ">" before it, where
// one comes soon), where a stretch of its own most likely begins as it
// would in one conversion from the page's start. A stretch that ends with
// an "&" close before its end (a reference its conversion holds back for
// the next one) or inside a short <style> block is converted again from
// there, so such places are passed over.
QList<qsizetype> stretchStarts(QStringView text, qsizetype size)
{
    QList<qsizetype> starts{0};
    constexpr qsizetype LOOK_AHEAD = 64 * 1024;
    constexpr qsizetype STYLE_LOOK_BACK = 4 * 1024;
    const auto clear = [text](qsizetype at) {
        qsizetype from = std::max<qsizetype>(0, at - HtmlEntities::LONGEST);
        if (text.sliced(from, at - from).contains(u'&'))
            return false;
        from = std::max<qsizetype>(0, at - STYLE_LOOK_BACK);
        const QStringView before = text.sliced(from, at - from);
        const qsizetype style = before.lastIndexOf(u"<style", -1, Qt::CaseInsensitive);
        return style < 0 || before.indexOf(u"</style", style, Qt::CaseInsensitive) >= 0;
    };
    while (starts.last() + 2 * size <= text.size()) {
        const qsizetype target = starts.last() + size;
        const QStringView ahead = text.sliced(target, std::min(LOOK_AHEAD, text.size() - target));
        qsizetype at = ahead.indexOf(u">\n");
        while (at >= 0 && !clear(target + at + 2))
            at = ahead.indexOf(u">\n", at + 2);
        at = at >= 0 ? at + 2 : ahead.indexOf(u'\n') + 1;
        if (at <= 0)
            at = LOOK_AHEAD; // no line end near: anywhere will do
        starts.append(target + at);
    }
    return starts;
}

// Whether the text holds a surrogate at all, four characters at a time:
// most pages have none, and then they are valid UTF-16 without a closer
// look.
bool hasSurrogate(QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 four;
        std::memcpy(&four, p + i, sizeof four);
        // A lane of 0xD800 to 0xDFFF becomes zero, which the sum finds.
        const quint64 x = (four & 0xF800F800F800F800ULL) ^ 0xD800D800D800D800ULL;
        if (((x - 0x0001000100010001ULL) & ~x & 0x8000800080008000ULL) != 0)
            return true;
    }
    for (; i < n; ++i) {
        if (QChar::isSurrogate(p[i]))
            return true;
    }
    return false;
}

} // namespace

AnalyzerError BodyCounter::countWords(const QString &pageText, WordCounts &counts, const AnalyzerProgress &progress)
{
    // What the conversion reads from the copy: the page's UTF-8 read back,
    // without a byte-order mark at its start, and the CR LF the copy ends
    // with. That is the text itself, unless it holds a lone surrogate, which
    // the copy cannot hold.
    QStringView text(pageText);
    QString readBack;
    if (hasSurrogate(text) && !text.isValidUtf16()) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        readBack = utf8.decode(QStringEncoder(QStringEncoder::Utf8).encode(pageText));
        text = readBack;
    } else if (text.startsWith(QChar(0xFEFF))) {
        text = text.sliced(1);
    }

    // Stretches of the text are converted and counted on several threads,
    // each as if it began a conversion; a stretch whose start the stretch
    // before leaves inside a tag or a word is converted again, going on
    // from there. The counts are joined in the page's order.
    constexpr qsizetype SMALLEST_STRETCH = 64 * 1024;
    const qsizetype size = std::max(SMALLEST_STRETCH, text.size() / (InOrderWork::threads() * 4) + 1);
    const QList<qsizetype> starts = stretchStarts(text, size);
    const qsizetype n = starts.size();
    const auto stretch = [&](qsizetype i) {
        const qsizetype end = i + 1 < n ? starts.at(i + 1) : text.size();
        return text.sliced(starts.at(i), end - starts.at(i));
    };
    const WordFileOptions options = WordFileOptions::analyzer();
    struct Part
    {
        std::unique_ptr<WordFileConverter> converter;
        StretchCount count;
    };
    std::vector<Part> parts(static_cast<size_t>(n));
    const auto work = [&](qsizetype i) {
        Part &part = parts[size_t(i)];
        part.converter = std::make_unique<WordFileConverter>(options);
        part.converter->feed(stretch(i), false, [&part](QStringView lines) { part.count.add(lines); });
    };

    // In the page's order: each stretch checked against the one before,
    // counted into the counts so far, the progress shown.
    QHash<QString, qsizetype> index;
    Part *truth = nullptr; // the conversion that has gone on from the page's start
    StretchCount *counting = nullptr;
    int shown = -1;
    const auto seen = [&](qsizetype i) {
        Part &part = parts[size_t(i)];
        if (truth == nullptr || truth->converter->atWordBreak()) {
            if (truth) {
                truth->converter->finish([counting](QStringView lines) { counting->add(lines); });
                counting->mergeInto(counts, index);
                truth->converter.reset();
                truth->count = {};
            }
            truth = &part;
            counting = &part.count;
        } else {
            part.converter.reset();
            truth->converter->feedAfterHeld(stretch(i), false, [counting](QStringView lines) { counting->add(lines); });
        }
        const int p = std::min(WordFileBuilder::percent(starts.at(i) + stretch(i).size(), text.size()), 100);
        if (p != shown && p % 10 != 0) {
            shown = p;
            progress.setStatus(QStringLiteral("Reading: %1%").arg(p));
            progress.setBar(p);
        }
        progress.yieldNow();
        return !progress.stopRequested();
    };
    const auto waiting = [&progress] {
        progress.yieldNow();
        return !progress.stopRequested();
    };
    if (!InOrderWork::forEachInOrder(n, work, seen, waiting))
        return analysisStopped();

    // There is always a first stretch, empty for an empty page.
    const auto add = [counting](QStringView lines) { counting->add(lines); };
    truth->converter->feedAfterHeld(u"\r\n", true, add);
    truth->converter->finish(add);
    counting->mergeInto(counts, index);
    return {};
}

void BodyCounter::countWordFile(QStringView wordFile, WordTable &table)
{
    QString word;
    eachWord(wordFile, word, [&table](const QString &w) { table.countBody(w); });
}

AnalyzerError BodyCounter::writeCopy(const QString &pageText, const QString &copyPath, const AnalyzerProgress &progress)
{
    // The copy keeps the page's own line ends: the conversion ends a line
    // at CR or CR LF only. It is a temporary file, left for a look after
    // the run, written straight and in pieces, so that a large page is
    // not held twice.
    QFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return ReportFailure::pathFileAccess();
    const QStringView text(pageText);
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    QByteArray bytes;
    for (qsizetype at = 0; at < text.size(); at += WRITE_CHARACTERS) {
        const QStringView piece = text.sliced(at, std::min(WRITE_CHARACTERS, text.size() - at));
        bytes.resize(toUtf8.requiredSpace(piece.size()));
        bytes.truncate(toUtf8.appendToBuffer(bytes.data(), piece) - bytes.constData());
        if (copy.write(bytes) != bytes.size())
            return ReportFailure::pathFileAccess();
        progress.yieldNow();
        if (progress.stopRequested())
            return analysisStopped();
    }
    if (copy.write("\r\n", 2) != 2 || !copy.flush())
        return ReportFailure::pathFileAccess();
    return {};
}

AnalyzerError BodyCounter::count(const QString &pageText, const QString &copyPath, WordTable &table,
                                 const Options &options, const AnalyzerProgress &progress)
{
    // The copy is written on a thread of its own while the words are
    // counted from the page text in memory: what the conversion reads back
    // from the copy is that text again (the copy is our own UTF-8), so the
    // disk is not waited on twice and the WordFile, read once and deleted,
    // need not go through it at all.
    std::atomic<bool> quit = false;
    AnalyzerProgress copying;
    copying.stopped = [&quit] { return quit.load(); };
    AnalyzerError copied;
    std::thread copier([&] { copied = writeCopy(pageText, copyPath, copying); });
    const auto joinCopier = [&] {
        if (copier.joinable())
            copier.join();
    };
    struct Joined
    {
        std::function<void()> join;
        ~Joined() { join(); }
    } joined{[&] {
        quit = true;
        joinCopier();
    }};

    progress.yieldNow();
    progress.setStatus(QStringLiteral("Please wait..."));
    progress.showBar(true);
    QFile::remove(WordFileBuilder::wordFilePath(copyPath));

    WordCounts counts;
    if (const AnalyzerError e = countWords(pageText, counts, progress)) {
        quit = true;
        return e;
    }
    joinCopier();
    if (copied)
        return copied;
    if (progress.stopRequested())
        return analysisStopped();

    // The counts go into the table in the order the words came, so the
    // rows stand as a reading of the WordFile from its top would make
    // them.
    progress.setStatus(QString());
    progress.setBar(0);
    progress.yieldNow();
    int shown = -1;
    const qsizetype words = counts.size();
    table.reserve(table.rows().size() + words);
    for (qsizetype i = 0; i < words; ++i) {
        table.addBody(counts.at(i).first, counts.at(i).second);
        if ((i & 1023) == 1023 || i + 1 == words) {
            const int p = std::min(WordFileBuilder::percent(i + 1, words), 100);
            if (p != shown) {
                shown = p;
                if (p % 10 != 0) {
                    progress.setBar(p);
                    progress.setStatus(QStringLiteral("Analyzing: %1%").arg(p));
                }
            }
            progress.yieldNow();
            if (progress.stopRequested())
                return analysisStopped();
        }
    }
    counts = {};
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
