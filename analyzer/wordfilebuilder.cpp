#include "analyzer/wordfilebuilder.h"

#include <algorithm>
#include <iterator>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include "analyzer/htmlentities.h"
#include "analyzer/visibletext.h"
#include "platform/textcodec.h"

namespace {

// How much of the copy is read, converted and written at a time, and so
// how often the progress moves and the window gets its turn.
constexpr qint64 READ_BYTES = 256 * 1024;
constexpr qsizetype LONGEST_TAG_NAME = 10;
constexpr quint64 STYLE_KEY = VisibleText::tagKey(u"style");
constexpr quint64 SCRIPT_KEY = VisibleText::tagKey(u"script");

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

namespace wordfile_detail {

// Turns the copy into the WordFile's text piece by piece, markup dropped
// and breaks marked in one walk, so that a page of any size needs only a
// piece's room. Everything that spans pieces is state: a tag (its "<" on
// one line, its ">" on a later one), the content of a <style> block, a CR
// whose LF comes with the next piece, the breaks of the line so far.
class Converter final
{
public:
    explicit Converter(const SeparatorSet &separators)
        : m_separators(separators)
    {
        for (int c = 0; c < int(std::size(m_latin1)); ++c)
            m_latin1[c] = textClassOf(char16_t(c));
        for (const char16_t c : {u'<', u'>', u'&', u'\r'})
            m_latin1[c] = Class::Markup;
    }

    // Converts the piece and returns how much of it was taken: a late "&"
    // that may begin a reference waits for the next piece, unless this is
    // the last.
    qsizetype feed(QStringView piece, bool last)
    {
        // A character gives at most one character of line breaks and a
        // line end its CR LF; a reference is longer than what it gives.
        // The breaks still to come from earlier pieces as well.
        const qsizetype pending = 2 * (qsizetype(m_marks) + 2 * qsizetype(m_blanks) + 4) / 4 + 2;
        const qsizetype room = m_size + 2 * piece.size() + 8 + pending;
        if (m_out.size() < room)
            m_out.resize(std::max(room, 2 * m_out.size()));
        m_at = m_out.data() + m_size;
        const char16_t *const p = piece.utf16();
        const qsizetype length = piece.size();
        qsizetype i = 0;
        for (; i < length; ++i) {
            const char16_t c = p[i];
            if (m_afterCr) {
                m_afterCr = false;
                if (c == u'\n')
                    continue;
            }
            if (!m_rawEnd.isEmpty() || m_inTag) {
                if (c == u'\r') {
                    endLine();
                    m_afterCr = true;
                } else if (!m_rawEnd.isEmpty()) {
                    rawText(c);
                } else if (c == u'<') {
                    startTag();
                } else if (c == u'>') {
                    tagEnd();
                    m_inTag = false;
                } else if (!m_nameDone) {
                    tagCharacter(c);
                } else {
                    // The rest of a tag: nothing in it but its end, a line
                    // end or a new "<" matters.
                    qsizetype j = i + 1;
                    while (j < length && p[j] != u'>' && p[j] != u'\r' && p[j] != u'<')
                        ++j;
                    i = j - 1;
                }
                continue;
            }
            const Class kind = classOf(c);
            if (kind == Class::Word && !m_tagBreak && (m_marks | m_blanks) == 0) {
                // The common case: a letter inside a word.
                *m_at++ = QChar(c);
                m_kept = true;
                m_wroteWord = true;
                continue;
            }
            if (kind != Class::Markup) {
                text(c, kind);
                continue;
            }
            if (c == u'\r') {
                endLine();
                m_afterCr = true;
            } else if (c == u'<') {
                startTag();
            } else if (c == u'&') {
                if (!last && length - i < HtmlEntities::LONGEST)
                    break;
                const HtmlEntities::Decoded d = HtmlEntities::decode(piece, i);
                if (d.length > 0) {
                    // What the reference stands for is text, never markup:
                    // "&lt;b&gt;" is no tag.
                    for (int u = 0; u < d.unitCount; ++u) {
                        const char16_t unit = d.units[u] == u'\r' ? u'\n' : d.units[u];
                        text(unit, textClassOf(unit));
                    }
                    i += d.length - 1;
                } else {
                    text(c, textClassOf(c));
                }
            }
            // A ">" outside a tag is dropped.
        }
        m_size = m_at - m_out.constData();
        return i;
    }

    // Ends the last line.
    void finish()
    {
        m_at = m_out.data() + m_size;
        endLine();
        m_size = m_at - m_out.constData();
    }

    // The WordFile's text that no later character can take back: a line
    // that turns out empty, or a single line break, is written as nothing,
    // so the first two characters of the line in hand wait.
    QStringView ready() const
    {
        const qsizetype line = m_size - m_lineStart;
        return QStringView(m_out).first(line > 2 ? m_size : m_lineStart);
    }

    void dropReady()
    {
        const qsizetype n = ready().size();
        if (n == 0)
            return;
        QChar *data = m_out.data();
        std::copy(data + n, data + m_size, data);
        m_size -= n;
        m_lineStart = std::max<qsizetype>(m_lineStart - n, 0);
    }

    QString take()
    {
        m_out.truncate(m_size);
        return std::move(m_out);
    }

    // The WordFile's text up to its last line end that no later character
    // can take back (see ready()). Lines of a copy can be long (a page with
    // LF line ends is one line to the conversion), so the line in hand is
    // handed on too, up to its last break, once it is certain to stay.
    QStringView finishedWords() const
    {
        if (m_size - m_lineStart <= 2)
            return QStringView(m_out).first(m_lineStart);
        const qsizetype lf = QStringView(m_out).first(m_size).lastIndexOf(u'\n');
        return QStringView(m_out).first(std::max(m_lineStart, lf + 1));
    }

    // Drops what finishedWords() gave. What stays of the line in hand may
    // now be taken back as an empty line would: that changes empty lines
    // only, never a word.
    void dropFinishedWords()
    {
        const qsizetype n = finishedWords().size();
        if (n == 0)
            return;
        QChar *data = m_out.data();
        std::copy(data + n, data + m_size, data);
        m_size -= n;
        m_lineStart = std::max<qsizetype>(m_lineStart - n, 0);
    }

    // Gives back the room the pieces needed: a conversion that waits for
    // its next stretch holds only its line in hand.
    void squeeze()
    {
        m_out.truncate(m_size);
        m_out.squeeze();
    }

    // No tag, <style> or <script> block and no word is open, no LF of a
    // CR awaited: what follows gives the same words whether it comes after
    // this text or at the start of a conversion of its own.
    bool atWordBreak() const
    {
        const bool wordOpen = m_wroteWord && m_marks == 0 && m_blanks == 0 && !m_tagBreak;
        return !m_afterCr && !m_inTag && m_rawEnd.isEmpty() && !wordOpen;
    }

private:
    // What a character of the text does to the word list.
    enum class Class : quint8 { Word, Separator, Blank, Mark, Markup };

    Class textClassOf(char16_t c) const
    {
        if (c == u' ')
            return Class::Blank;
        if (c == u'!' || c == u'\n')
            return Class::Mark;
        return m_separators.contains(QChar(c)) ? Class::Separator : Class::Word;
    }
    Class classOf(char16_t c) const { return c < std::size(m_latin1) ? m_latin1[c] : textClassOf(c); }

    void startTag()
    {
        m_inTag = true;
        m_nameLength = 0;
        m_nameKey = 0;
        m_nameDone = false;
        m_closing = false;
    }

    void tagCharacter(char16_t c)
    {
        if (m_nameDone)
            return;
        if (c == u'/' && m_nameLength == 0 && !m_closing) {
            m_closing = true;
            return;
        }
        if (!isAsciiAlnum(c)) {
            m_nameDone = true;
        } else if (++m_nameLength > LONGEST_TAG_NAME) {
            // Longer than any name we know: none of them.
            m_nameKey = 0;
            m_nameDone = true;
        } else {
            m_nameKey = VisibleText::tagKeyStep(m_nameKey, c);
        }
    }

    void tagEnd()
    {
        if (VisibleText::isBreakingTag(m_nameKey))
            m_tagBreak = true;
        if (!m_closing && (m_nameKey == STYLE_KEY || m_nameKey == SCRIPT_KEY)) {
            m_rawEnd = m_nameKey == STYLE_KEY ? QStringView(u"</style") : QStringView(u"</script");
            m_rawMatched = 0;
        }
    }

    // Inside <style> or <script>: code up to the element's end tag, none
    // of it words.
    void rawText(char16_t c)
    {
        const char16_t lower = asciiLower(c);
        if (lower == m_rawEnd[m_rawMatched].unicode()) {
            if (++m_rawMatched == m_rawEnd.size()) {
                // The rest of the end tag, up to its ">", is markup.
                m_rawEnd = {};
                m_inTag = true;
                m_nameDone = true;
                m_nameLength = 0;
                m_nameKey = 0;
                m_closing = true;
            }
            return;
        }
        m_rawMatched = lower == u'<' ? 1 : 0;
    }

    void text(char16_t c, Class kind)
    {
        m_kept = true;
        if (kind == Class::Blank) {
            ++m_blanks;
            return;
        }
        // Every two adjacent blanks became one before the blanks broke.
        m_marks += 2 * ((m_blanks + 1) / 2);
        m_blanks = 0;
        if (kind == Class::Mark) {
            m_marks += 1;
        } else if (kind == Class::Separator) {
            m_marks += 2;
        } else {
            // A dropped breaking tag parts the words around it; at the
            // start or the end of the line there is nothing to part.
            if (m_tagBreak && m_wroteWord && m_marks == 0)
                m_marks = 2;
            m_tagBreak = false;
            breaks();
            *m_at++ = QChar(c);
            m_wroteWord = true;
        }
    }

    // Room for n more characters at m_at, what is written kept.
    void room(qsizetype n)
    {
        const qsizetype at = m_at - m_out.constData();
        if (at + n <= m_out.size())
            return;
        m_out.resize(std::max(at + n, 2 * m_out.size()));
        m_at = m_out.data() + at;
    }

    void endLine()
    {
        m_marks += 2 * ((m_blanks + 1) / 2);
        breaks();
        QChar *const start = m_out.data() + m_lineStart;
        // A line with no text, or one that is a single line break, writes
        // nothing.
        if (!m_kept || (m_at - start == 2 && start[0] == u'\r')) {
            m_at = start;
        } else {
            *m_at++ = u'\r';
            *m_at++ = u'\n';
        }
        m_lineStart = m_at - m_out.constData();
        m_kept = false;
        m_tagBreak = false;
        m_wroteWord = false;
        m_marks = 0;
        m_blanks = 0;
    }

    // ceil(marks / 4) line breaks: what the word list's chain of
    // replacements (blank and separator to CR LF, CR and LF to "!", "!!"
    // to "!", "!!" to CR LF, "!" to CR LF) makes of a run of breaks, done
    // in one pass.
    void breaks()
    {
        // A long run of breaks (a megabyte of blanks) gives more than the
        // room a piece makes; and the CR LF of the line's end follows.
        room(2 * qsizetype((m_marks + 3) / 4) + 2);
        for (int n = (m_marks + 3) / 4; n > 0; --n) {
            *m_at++ = u'\r';
            *m_at++ = u'\n';
        }
        m_marks = 0;
    }

    const SeparatorSet &m_separators;
    // The classes of the first 256 characters, markup included, looked up
    // for each character of the page.
    Class m_latin1[256] = {};
    QString m_out;
    qsizetype m_size = 0;
    QChar *m_at = nullptr;
    qsizetype m_lineStart = 0;
    bool m_afterCr = false;

    // The tag being dropped, which may span lines.
    bool m_inTag = false;
    quint64 m_nameKey = 0;
    qsizetype m_nameLength = 0;
    bool m_nameDone = false;
    bool m_closing = false;
    // Inside <style> or <script>: the end tag looked for, and how much of
    // it the text last gave.
    QStringView m_rawEnd;
    qsizetype m_rawMatched = 0;

    // The line so far.
    bool m_kept = false;
    bool m_tagBreak = false;
    bool m_wroteWord = false;
    int m_marks = 0;
    int m_blanks = 0;
};

} // namespace wordfile_detail

namespace {

using wordfile_detail::Converter;

// Percentages as the variant shows them: each new one, but for the
// Analyzer's never a multiple of ten.
class ProgressShown final
{
public:
    ProgressShown(const WordFileOptions &options, const WordFileProgress &progress)
        : m_options(options)
        , m_progress(progress)
    {
    }

    void at(qint64 done, qint64 total)
    {
        // An empty copy shows no progress.
        if (total <= 0) {
            if (m_progress.yield)
                m_progress.yield();
            return;
        }
        const int p = std::min(WordFileBuilder::percent(done, total), 100);
        if (p != m_shown && (m_options.showMultiplesOfTen || p % 10 != 0)) {
            m_shown = p;
            if (m_progress.percent)
                m_progress.percent(p);
        }
        if (m_progress.yield)
            m_progress.yield();
    }

private:
    const WordFileOptions &m_options;
    const WordFileProgress &m_progress;
    int m_shown = -1;
};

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
    Converter converter(options.separators);
    ProgressShown shown(options, progress);
    const qsizetype step = std::max<qsizetype>(progress.every, 1);
    qsizetype done = 0;
    while (done < copy.size()) {
        const QStringView piece = copy.sliced(done, std::min(step, copy.size() - done));
        const bool last = done + piece.size() == copy.size();
        qsizetype taken = converter.feed(piece, last);
        if (taken == 0) // a piece shorter than a reference: take more at once
            taken = converter.feed(copy.sliced(done), true);
        done += taken;
        shown.at(done, copy.size());
    }
    converter.finish();
    return converter.take();
}

AnalyzerError WordFileBuilder::build(const QString &copyPath, const WordFileOptions &options,
                                     const WordFileProgress &progress)
{
    // A failed open or write is passed on at once: trying again cannot
    // make a missing folder or a full disk work.
    QFile copy(copyPath);
    if (!copy.open(QIODevice::ReadOnly))
        return copy.exists() ? AnalyzerError::pathFileAccess() : AnalyzerError::fileNotFound();
    // A temporary file beside the copy, read once and deleted: written
    // straight, not through a save file.
    QFile wordFile(wordFilePath(copyPath));
    if (!wordFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return AnalyzerError::pathFileAccess();

    // The copy is UTF-8 (a byte-order mark dropped); one that is not is
    // read again from its start as Windows-1252. The buffers are kept
    // from piece to piece.
    const qint64 total = copy.size();
    bool windows1252 = false;
    QByteArray bytes(READ_BYTES, Qt::Uninitialized);
    QString text;
    QByteArray out;
    while (true) {
        Converter converter(options.separators);
        ProgressShown shown(options, progress);
        QStringDecoder utf8(QStringDecoder::Utf8);
        QStringEncoder toUtf8(QStringEncoder::Utf8);
        text.clear();
        qint64 read = 0;
        bool failed = false;
        bool restart = false;
        while (true) {
            const qint64 n = copy.read(bytes.data(), READ_BYTES);
            if (n < 0) {
                failed = true;
                break;
            }
            read += n;
            const bool last = n == 0 || read >= total;
            const QByteArrayView piece(bytes.constData(), n);
            if (windows1252) {
                text += TextCodec::decodeWindows1252(piece);
            } else {
                const qsizetype carried = text.size();
                text.resize(carried + utf8.requiredSpace(n));
                QChar *end = utf8.appendToBuffer(text.data() + carried, piece);
                text.truncate(end - text.constData());
                if (utf8.hasError()) {
                    restart = true;
                    break;
                }
            }
            text.remove(0, converter.feed(text, last));
            if (last) {
                text.clear();
                converter.finish();
            }
            const QStringView ready = converter.ready();
            out.resize(toUtf8.requiredSpace(ready.size()));
            out.truncate(toUtf8.appendToBuffer(out.data(), ready) - out.constData());
            converter.dropReady();
            if (wordFile.write(out) != out.size()) {
                failed = true;
                break;
            }
            shown.at(read, total);
            if (last)
                break;
            if (progress.stopped && progress.stopped())
                return analysisStopped();
        }
        if (failed)
            return AnalyzerError::pathFileAccess();
        if (!restart)
            break;
        windows1252 = true;
        if (!copy.seek(0) || !wordFile.resize(0) || !wordFile.seek(0))
            return AnalyzerError::pathFileAccess();
    }
    if (!wordFile.flush())
        return AnalyzerError::pathFileAccess();
    return {};
}

WordFileConverter::WordFileConverter(const WordFileOptions &options)
    : m_separators(options.separators)
    , m_converter(std::make_unique<Converter>(m_separators))
{
}

WordFileConverter::~WordFileConverter() = default;

void WordFileConverter::feed(QStringView text, bool last, const std::function<void(QStringView)> &lines)
{
    // In pieces, so that the room for the WordFile's text stays small.
    constexpr qsizetype PIECE = 64 * 1024;
    qsizetype done = 0;
    while (done < text.size()) {
        const QStringView piece = text.sliced(done, std::min(PIECE, text.size() - done));
        const bool lastPiece = done + piece.size() == text.size();
        qsizetype taken = m_converter->feed(piece, last && lastPiece);
        if (taken < piece.size() && lastPiece && !last) {
            // A late "&" of the text's last piece waits for the next text.
            m_held = text.sliced(done + taken).toString();
            done = text.size();
        } else {
            if (taken == 0) // a piece shorter than a reference: take more at once
                taken = m_converter->feed(text.sliced(done), last);
            done += taken;
        }
        if (lines)
            lines(m_converter->finishedWords());
        m_converter->dropFinishedWords();
    }
    m_converter->squeeze();
}

void WordFileConverter::feedAfterHeld(QStringView text, bool last, const std::function<void(QStringView)> &lines)
{
    if (m_held.isEmpty()) {
        feed(text, last, lines);
        return;
    }
    const QString joined = std::exchange(m_held, {}) + text.toString();
    feed(joined, last, lines);
}

bool WordFileConverter::atWordBreak() const
{
    return m_held.isEmpty() && m_converter->atWordBreak();
}

void WordFileConverter::finish(const std::function<void(QStringView)> &lines)
{
    if (!m_held.isEmpty()) {
        const QString held = std::exchange(m_held, {});
        feed(held, true, lines);
    }
    m_converter->finish();
    if (lines)
        lines(m_converter->finishedWords());
    m_converter->dropFinishedWords();
}
