#include "frame/reportmarkup.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Elements that have no end tag.
constexpr std::array<const char *, 15> VOID_ELEMENTS{
    "br", "hr", "img", "meta", "basefont", "input", "link", "area", "base", "col", "param", "wbr", "frame",
    "embed", "source"};

// Blocks whose start ends an open paragraph.
// (A table does not: reports carry no document type, and there a table
// stays inside its paragraph.)
constexpr std::array<const char *, 16> PARAGRAPH_ENDERS{
    "p",  "div", "center", "hr", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "dl", "pre",
    "blockquote", "form"};

// The walls that an end tag of other markup does not reach through.
constexpr std::array<const char *, 9> SCOPE_WALLS{"td", "th", "tr", "table", "caption", "body", "html",
                                                 "thead", "tbody"};

template <size_t N>
bool isIn(const std::array<const char *, N> &list, const QString &name)
{
    return std::any_of(list.begin(), list.end(), [&name](const char *item) { return name == QLatin1String(item); });
}

bool isTableElement(const QString &name)
{
    return name == QLatin1String("td") || name == QLatin1String("th") || name == QLatin1String("tr")
        || name == QLatin1String("table") || name == QLatin1String("thead") || name == QLatin1String("tbody")
        || name == QLatin1String("caption");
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

QString tagName(QStringView tag, qsizetype from)
{
    qsizetype end = from;
    while (end < tag.size() && (tag[end].isLetterOrNumber()))
        ++end;
    return tag.sliced(from, end - from).toString().toLower();
}

} // namespace

QString ReportMarkup::take(QStringView piece)
{
    const QString joined = m_pending + piece.toString();
    m_pending.clear();
    const QStringView text(joined);
    QString out;
    out.reserve(text.size() + 16);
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
        const QString name = tagName(tag, nameAt - lt);
        i = gt + 1;
        if (isEnd) {
            endTag(name, out);
        } else {
            startTag(name, out);
            out += tag;
            const bool selfClosed = tag.endsWith(QLatin1String("/>"));
            if (!isIn(VOID_ELEMENTS, name) && !selfClosed) {
                m_open.append(name);
                if (name == QLatin1String("style") || name == QLatin1String("script"))
                    m_rawText = true;
            }
        }
    }
    return out;
}

void ReportMarkup::startTag(const QString &name, QString &out)
{
    const auto innermost = [this](std::initializer_list<const char *> names, std::initializer_list<const char *> walls) {
        for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
            for (const char *n : names) {
                if (m_open.at(k) == QLatin1String(n))
                    return k;
            }
            for (const char *w : walls) {
                if (m_open.at(k) == QLatin1String(w))
                    return qsizetype(-1);
            }
        }
        return qsizetype(-1);
    };
    if (isIn(PARAGRAPH_ENDERS, name)) {
        const qsizetype p = innermost({"p"}, {"td", "th", "table", "body", "html", "div", "center", "blockquote"});
        if (p >= 0)
            closeDownTo(p, out);
    } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
        const qsizetype cell = innermost({"td", "th"}, {"tr", "table"});
        if (cell >= 0)
            closeDownTo(cell, out);
    } else if (name == QLatin1String("tr")) {
        const qsizetype row = innermost({"tr"}, {"table"});
        if (row >= 0)
            closeDownTo(row, out);
    }
}

void ReportMarkup::endTag(const QString &name, QString &out)
{
    const bool table = isTableElement(name);
    const bool outer = name == QLatin1String("body") || name == QLatin1String("html");
    for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
        const QString &open = m_open.at(k);
        if (open == name) {
            closeDownTo(k, out);
            return;
        }
        // Other markup does not end across a cell, a row or a table; a
        // table element not across its table.
        if (outer)
            continue;
        if (table ? open == QLatin1String("table") : isIn(SCOPE_WALLS, open))
            break;
    }
    // Nothing to end: a browser ignores it too.
}

void ReportMarkup::closeDownTo(qsizetype index, QString &out)
{
    while (m_open.size() > index) {
        out += QStringLiteral("</") + m_open.takeLast() + u'>';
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
