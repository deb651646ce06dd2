#include "frame/reportmarkup.h"

#include <string_view>
#include <utility>
#include <vector>

namespace {

enum Flag : unsigned {
    Void = 1u << 0,          // no end tag
    EndsParagraph = 1u << 1, // its start ends an open paragraph
    ParagraphWall = 1u << 2, // a paragraph outside it is not ended from inside
    ScopeWall = 1u << 3,     // an end tag of other markup does not reach through
    TableElement = 1u << 4,
    Cell = 1u << 5,
    Row = 1u << 6,
    TableItself = 1u << 7,
    Outer = 1u << 8, // body, html
    Paragraph = 1u << 9,
    RawText = 1u << 10, // style, script: content up to the end tag is no markup
};

struct Known
{
    std::string_view name;
    unsigned flags;
};

// The elements the rules know, with what they are to them. (A table does
// not end a paragraph: reports carry no document type, and there a table
// stays inside its paragraph.)
constexpr Known KNOWN[] = {
    // The names of the reports' own cells first: most tags are theirs.
    {"td", ParagraphWall | ScopeWall | TableElement | Cell},
    {"p", EndsParagraph | Paragraph},
    {"font", 0},
    {"tr", ScopeWall | TableElement | Row},
    {"b", 0}, {"a", 0},
    {"br", Void}, {"img", Void}, {"meta", Void}, {"basefont", Void}, {"input", Void}, {"link", Void},
    {"area", Void}, {"base", Void}, {"col", Void}, {"param", Void}, {"wbr", Void}, {"frame", Void},
    {"embed", Void}, {"source", Void},
    {"hr", Void | EndsParagraph},
    {"div", EndsParagraph | ParagraphWall},
    {"center", EndsParagraph | ParagraphWall},
    {"blockquote", EndsParagraph | ParagraphWall},
    {"h1", EndsParagraph}, {"h2", EndsParagraph}, {"h3", EndsParagraph}, {"h4", EndsParagraph},
    {"h5", EndsParagraph}, {"h6", EndsParagraph}, {"ul", EndsParagraph}, {"ol", EndsParagraph},
    {"dl", EndsParagraph}, {"pre", EndsParagraph}, {"form", EndsParagraph},
    {"th", ParagraphWall | ScopeWall | TableElement | Cell},
    {"table", ParagraphWall | ScopeWall | TableElement | TableItself},
    {"caption", ScopeWall | TableElement},
    {"thead", ScopeWall | TableElement},
    {"tbody", ScopeWall | TableElement},
    {"body", ParagraphWall | ScopeWall | Outer},
    {"html", ParagraphWall | ScopeWall | Outer},
    {"style", RawText},
    {"script", RawText},
    {"u", 0}, {"i", 0},
};
constexpr qsizetype KNOWN_COUNT = qsizetype(sizeof(KNOWN) / sizeof(KNOWN[0]));

// The known names as shared strings, so that keeping a tag's name open
// costs no allocation.
const QString &knownName(qsizetype index)
{
    static const std::vector<QString> names = [] {
        std::vector<QString> list;
        for (const Known &known : KNOWN)
            list.push_back(QString::fromLatin1(known.name.data(), qsizetype(known.name.size())));
        return list;
    }();
    return names[size_t(index)];
}

// The known element of that name (any case), or -1.
qsizetype knownIndex(QStringView name)
{
    char lower[12];
    if (name.size() >= qsizetype(sizeof lower))
        return -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 128)
            return -1;
        lower[i] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    const std::string_view sought(lower, size_t(name.size()));
    for (qsizetype k = 0; k < KNOWN_COUNT; ++k) {
        if (KNOWN[k].name == sought)
            return k;
    }
    return -1;
}

// The end of the tag that starts at `from` ('<'), quotes respected; -1
// when it does not end in the text.
qsizetype tagEnd(QStringView text, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'>') {
            return i;
        }
    }
    return -1;
}

QStringView tagName(QStringView tag, qsizetype from)
{
    qsizetype end = from;
    while (end < tag.size() && (tag[end].isLetterOrNumber()))
        ++end;
    return tag.sliced(from, end - from);
}

} // namespace

ReportMarkup::Name ReportMarkup::nameOf(QStringView raw)
{
    const qsizetype k = knownIndex(raw);
    if (k >= 0)
        return {knownName(k), KNOWN[k].flags};
    return {raw.toString().toLower(), 0};
}

QString ReportMarkup::take(QStringView piece)
{
    // What was held back joins the piece; most pieces come whole and are
    // read where they are.
    QString joined;
    QStringView text = piece;
    if (!m_pending.isEmpty()) {
        joined = m_pending;
        joined += piece;
        m_pending.clear();
        text = joined;
    }
    QString out;
    out.reserve(text.size() + text.size() / 4 + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        if (m_rawText) {
            // Style and script content is no markup, up to its own end tag.
            const QString closing = QStringLiteral("</") + m_open.last();
            const qsizetype end = text.indexOf(closing, i, Qt::CaseInsensitive);
            if (end < 0) {
                // The end tag may be cut between two pieces: hold back what
                // could be its beginning.
                const qsizetype keep = qMin<qsizetype>(closing.size(), text.size() - i);
                out += text.sliced(i, text.size() - i - keep);
                m_pending = text.sliced(text.size() - keep).toString();
                break;
            }
            out += text.sliced(i, end - i);
            m_rawText = false;
            i = end;
            continue;
        }
        const qsizetype lt = text.indexOf(u'<', i);
        if (lt < 0) {
            out += text.sliced(i);
            break;
        }
        out += text.sliced(i, lt - i);
        const bool isEnd = lt + 1 < text.size() && text[lt + 1] == u'/';
        const qsizetype nameAt = lt + (isEnd ? 2 : 1);
        if (nameAt >= text.size()) {
            // "<" or "</" at the very end: perhaps a tag cut in two.
            m_pending = text.sliced(lt).toString();
            break;
        }
        if (!text[nameAt].isLetter()) {
            // A comment, a declaration or a bare "<": passed on as it is.
            out += u'<';
            i = lt + 1;
            continue;
        }
        const qsizetype gt = tagEnd(text, lt);
        if (gt < 0) {
            m_pending = text.sliced(lt).toString();
            break;
        }
        const QStringView tag = text.sliced(lt, gt - lt + 1);
        const Name name = nameOf(tagName(tag, nameAt - lt));
        i = gt + 1;
        if (isEnd) {
            endTag(name, out);
        } else {
            startTag(name, out);
            out += tag;
            const bool selfClosed = tag.endsWith(QLatin1String("/>"));
            if (!(name.flags & Void) && !selfClosed) {
                m_open.append(name.text);
                m_openFlags.append(name.flags);
                if (name.flags & RawText)
                    m_rawText = true;
            }
        }
    }
    return out;
}

qsizetype ReportMarkup::innermost(unsigned sought, unsigned walls) const
{
    for (qsizetype k = m_openFlags.size() - 1; k >= 0; --k) {
        if (m_openFlags.at(k) & sought)
            return k;
        if (m_openFlags.at(k) & walls)
            return -1;
    }
    return -1;
}

void ReportMarkup::startTag(const Name &name, QString &out)
{
    qsizetype open = -1;
    if (name.flags & EndsParagraph)
        open = innermost(Paragraph, ParagraphWall);
    else if (name.flags & Cell)
        open = innermost(Cell, Row | TableItself);
    else if (name.flags & Row)
        open = innermost(Row, TableItself);
    if (open >= 0)
        closeDownTo(open, out);
}

void ReportMarkup::endTag(const Name &name, QString &out)
{
    const bool table = name.flags & TableElement;
    const bool outer = name.flags & Outer;
    for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
        if (m_open.at(k) == name.text) {
            closeDownTo(k, out);
            return;
        }
        // Other markup does not end across a cell, a row or a table; a
        // table element not across its table.
        if (outer)
            continue;
        if (m_openFlags.at(k) & (table ? unsigned(TableItself) : unsigned(ScopeWall)))
            break;
    }
    // Nothing to end: a browser ignores it too.
}

void ReportMarkup::closeDownTo(qsizetype index, QString &out)
{
    while (m_open.size() > index) {
        out += u"</";
        out += m_open.last();
        out += u'>';
        m_open.removeLast();
        m_openFlags.removeLast();
    }
}

QString ReportMarkup::closeInside(QStringView name)
{
    QString out;
    for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
        if (m_open.at(k).compare(name, Qt::CaseInsensitive) == 0) {
            out = std::exchange(m_pending, QString());
            closeDownTo(k + 1, out);
            break;
        }
    }
    return out;
}

QString ReportMarkup::finish()
{
    QString out;
    if (!m_pending.isEmpty()) {
        out += m_pending;
        m_pending.clear();
    }
    closeDownTo(0, out);
    return out;
}
