#include "analyzer/wordfilebuilder.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "platform/textcodec.h"

namespace {

// Elements that a browser shows on lines or in cells of their own: where
// one of these tags is dropped, the words on either side stay apart, as
// they are on the page ("one<br>two", "<td>A</td><td>B</td>"). Other tags
// (<b>, <a>, <span>) sit inside words and are dropped without a break.
constexpr const char16_t *BREAKING_TAGS[] = {
    u"address", u"article", u"aside", u"blockquote", u"br", u"caption", u"dd", u"div", u"dl", u"dt",
    u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2", u"h3", u"h4", u"h5",
    u"h6", u"header", u"hr", u"li", u"main", u"nav", u"ol", u"option", u"p", u"pre", u"section",
    u"table", u"tbody", u"td", u"tfoot", u"th", u"thead", u"title", u"tr", u"ul",
};
constexpr qsizetype LONGEST_TAG_NAME = 10;

bool breaksWords(QStringView name)
{
    for (const char16_t *tag : BREAKING_TAGS) {
        if (name.compare(QStringView(tag), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Writes the WordFile's text into a buffer sized for the worst case, one
// line of the copy at a time: markup dropped and breaks marked in the same
// walk over the line.
class Converter final
{
public:
    Converter(qsizetype copyLength, const SeparatorSet &separators)
        : m_separators(separators)
    {
        // A line's text never grows: each break character turns into at
        // most one character of line breaks. Each line adds its CR LF.
        m_out.resize(2 * copyLength + 4);
        m_at = m_out.data();
    }

    void line(QStringView line)
    {
        QChar *const start = m_at;
        bool kept = false;
        // A dropped breaking tag parts the words around it; at the start or
        // the end of the line there is nothing to part.
        bool tagBreak = false;
        bool wroteWord = false;
        int marks = 0;
        int blanks = 0;
        for (const QChar c : line) {
            if (c == u'<') {
                m_inTag = true;
                m_tagName.clear();
                m_nameDone = false;
                continue;
            }
            if (c == u'>') {
                if (m_inTag && breaksWords(m_tagName))
                    tagBreak = true;
                m_inTag = false;
                continue;
            }
            if (m_inTag) {
                if (!m_nameDone) {
                    if (c == u'/' && m_tagName.isEmpty())
                        continue;
                    if (c.isLetterOrNumber() && m_tagName.size() < LONGEST_TAG_NAME)
                        m_tagName.append(c);
                    else
                        m_nameDone = true;
                }
                continue;
            }
            kept = true;
            if (c == u' ') {
                ++blanks;
                continue;
            }
            // Every two adjacent blanks became one before the blanks broke.
            marks += 2 * ((blanks + 1) / 2);
            blanks = 0;
            if (c == u'!' || c == u'\n') {
                marks += 1;
            } else if (m_separators.contains(c)) {
                marks += 2;
            } else {
                if (tagBreak && wroteWord && marks == 0)
                    marks = 2;
                tagBreak = false;
                breaks(marks);
                marks = 0;
                *m_at++ = c;
                wroteWord = true;
            }
        }
        marks += 2 * ((blanks + 1) / 2);
        breaks(marks);
        // A line with no text, or one that is a single line break, writes
        // nothing.
        if (!kept || (m_at - start == 2 && start[0] == u'\r')) {
            m_at = start;
            return;
        }
        *m_at++ = u'\r';
        *m_at++ = u'\n';
    }

    QString take()
    {
        m_out.truncate(m_at - m_out.constData());
        return std::move(m_out);
    }

private:
    // ceil(marks / 4) line breaks: what the word list's chain of
    // replacements (blank and separator to CR LF, CR and LF to "!", "!!"
    // to "!", "!!" to CR LF, "!" to CR LF) makes of a run of breaks, done
    // in one pass.
    void breaks(int marks)
    {
        for (int n = (marks + 3) / 4; n > 0; --n) {
            *m_at++ = u'\r';
            *m_at++ = u'\n';
        }
    }

    const SeparatorSet &m_separators;
    QString m_out;
    QChar *m_at = nullptr;
    bool m_inTag = false;
    // The name of the tag being dropped, which may span lines.
    QString m_tagName;
    bool m_nameDone = false;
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
    Converter converter(copy.size(), options.separators);
    qint64 counted = 0;
    int shown = -1;
    const qsizetype length = copy.size();

    qsizetype start = 0;
    while (start < length) {
        qsizetype end = copy.indexOf(u'\r', start);
        if (end < 0)
            end = length;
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

        converter.line(line);
    }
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
    const QByteArray bytes = copy.readAll();
    copy.close();
    // One pass: UTF-8 (a byte-order mark dropped), Windows-1252 when that
    // fails.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = TextCodec::decodeWindows1252(bytes);

    const QString words = convert(text, options, progress);
    // A temporary file beside the copy, read once and deleted: written
    // straight, not through a save file.
    QFile wordFile(wordFilePath(copyPath));
    const QByteArray out = words.toUtf8();
    if (!wordFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || wordFile.write(out) != out.size()) {
        wordFile.close();
        return AnalyzerError::pathFileAccess();
    }
    wordFile.close();
    return {};
}
