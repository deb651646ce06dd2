/*
 * Compares the copies CopyBuilder::build() makes of a page with the exact text expected. A copy
 * starts with a comment that names the engine; the keywords and description META tags are replaced
 * where they stand or, if missing or not usable, added after the head tag, description first. Each
 * table row gives a page, the two values and the whole expected text, so a stray blank or line end
 * fails too. Further tests build a copy from a copy, try engine names that hold comment marks, and
 * pass no page at all.
 */
#include "promotion/copybuilder.h"

#include <QTest>

namespace {

// The "Original" tab's text of a page as Browse leaves it.
QString loaded(const QString &page)
{
    // The expected texts do not have this first line: the comment with the engine's name takes its
    // place.
    return QStringLiteral("<!-- original file -->\r\n") + page;
}

// The keywords tag as a copy must have it, in capitals whatever the page used. The value goes in
// as given, so rows about escaping pass it already escaped.
QString kw(const QString &value)
{
    return QStringLiteral("<META NAME=\"KEYWORDS\" CONTENT=\"") + value + QStringLiteral("\">");
}

QString ds(const QString &value)
{
    return QStringLiteral("<META NAME=\"DESCRIPTION\" CONTENT=\"") + value + QStringLiteral("\">");
}

QString lines(const QStringList &list)
{
    // The line ends stand between the items only. A list that ends in "" therefore gives a text
    // that ends in a line end, and one without it does not.
    return list.join(QStringLiteral("\r\n"));
}

} // namespace

class TestCopyBuilder final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildsTheCopy_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");

        const QString kwTag = QStringLiteral("<meta name=\"keywords\" content=\"old words\">");
        const QString dsTag = QStringLiteral("<meta name=\"description\" content=\"Old text.\">");
        const QString a = QStringLiteral("seo, web");
        const QString d = QStringLiteral("New text.");

        QTest::newRow("tags replaced where they stand")
            << lines({"<html>", "<head>", "<title>T</title>", kwTag, dsTag, "</head>", "<body>x</body>", "</html>", ""})
            << a << d
            << lines({"<!-- E -->", "<html>", "<head>", "<title>T</title>", kw(a), ds(d), "</head>", "<body>x</body>",
                      "</html>", ""});
        QTest::newRow("page tags in capitals")
            << lines({"<HTML><HEAD>", "<META NAME=\"KEYWORDS\" CONTENT=\"X\">", "<META NAME=\"Description\" CONTENT=\"Y\">",
                      "</HEAD>"})
            << a << d << lines({"<!-- E -->", "<HTML><HEAD>", kw(a), ds(d), "</HEAD>"});
        QTest::newRow("name in single quotes")
            << lines({"<head>", "<meta name='keywords' content=\"x\">", "<meta name='description' content=\"y\">", "</head>"})
            << a << d << lines({"<!-- E -->", "<head>", kw(a), ds(d), "</head>"});
        // The keywords tag is replaced below the title, where it stood. Only the description is
        // missing, so only that one goes after the head.
        QTest::newRow("name without quotes is a keywords tag too: one KEYWORDS tag in the copy")
            << lines({"<head>", "<title>T</title>", "<meta name=keywords content=\"x\">", "</head>"}) << a << d
            << lines({"<!-- E -->", "<head>", ds(d), "<title>T</title>", kw(a), "</head>"});
        // Here the old tag cannot be replaced in place: its whole line goes, and the new tag moves
        // up to the line after the head.
        QTest::newRow("value in single quotes: the tag goes, the new one after the head")
            << lines({"<head>", "<title>T</title>", "<meta name=\"keywords\" content='x'>", dsTag, "</head>"}) << a << d
            << lines({"<!-- E -->", "<head>", kw(a), "<title>T</title>", ds(d), "</head>"});
        QTest::newRow("no META tags: both after the head, description first")
            << lines({"<html>", "<head>", "<title>T</title>", "</head>"}) << a << d
            << lines({"<!-- E -->", "<html>", "<head>", ds(d), kw(a), "<title>T</title>", "</head>"});
        // The line is split after the head tag, and each new tag gets a line end, so the title
        // starts a line of its own.
        QTest::newRow("head and title on one line")
            << QStringLiteral("<html><head><title>T</title></head>") << a << d
            << lines({"<!-- E -->", "<html><head>", ds(d), kw(a), "<title>T</title></head>"});
        // A head tag with an attribute does not count as the place to insert, so both values are
        // left out and the page stays as it was below the comment.
        QTest::newRow("no head and no tags: only the comment")
            << lines({"<html>", "<head lang=\"en\">", "<title>T</title>", "</head>"}) << a << d
            << lines({"<!-- E -->", "<html>", "<head lang=\"en\">", "<title>T</title>", "</head>"});
        // Both keywords tags are replaced, each in its place, so the copy has the new tag twice.
        QTest::newRow("two keywords tags, one comment")
            << lines({"<head>", kwTag, dsTag, "<meta name=\"keywords\" content=\"more\">", "</head>"}) << a << d
            << lines({"<!-- E -->", "<head>", kw(a), ds(d), kw(a), "</head>"});
        // An empty value does not wipe a tag the page already has: the old one stays, small
        // letters and all.
        QTest::newRow("empty keywords: description still applied, keywords kept")
            << lines({"<head>", kwTag, dsTag, "</head>"}) << QString() << d
            << lines({"<!-- E -->", "<head>", kwTag, ds(d), "</head>"});
        // The two blanks are trimmed to nothing and so count as an empty value.
        QTest::newRow("empty description: keywords still applied")
            << lines({"<head>", kwTag, dsTag, "</head>"}) << a << QStringLiteral("  ")
            << lines({"<!-- E -->", "<head>", kw(a), dsTag, "</head>"});
        // Unlike an existing tag, a missing one is added even when there is no value for it, with
        // an empty CONTENT.
        QTest::newRow("empty values and missing tags: added empty")
            << lines({"<head>", "<title>T</title>", "</head>"}) << QString() << QString()
            << lines({"<!-- E -->", "<head>", ds(QString()), kw(QString()), "<title>T</title>", "</head>"});
        // Quotes and angle brackets become entities, as they could end the value or look like a
        // tag. The & stays as typed.
        QTest::newRow("quotes and brackets escaped")
            << lines({"<head>", kwTag, dsTag, "</head>"}) << QStringLiteral("say \"hi\"")
            << QStringLiteral("a <b> \"c\" & d")
            << lines({"<!-- E -->", "<head>", kw("say &quot;hi&quot;"), ds("a &lt;b&gt; &quot;c&quot; & d"), "</head>"});
        // Only the ends are trimmed; the blanks between the words stay.
        QTest::newRow("values trimmed")
            << lines({"<head>", kwTag, "</head>"}) << QStringLiteral("web web site ") << QStringLiteral(" D ")
            << lines({"<!-- E -->", "<head>", ds("D"), kw("web web site"), "</head>"});
        QTest::newRow("line breaks typed into a value stay")
            << lines({"<head>", kwTag, dsTag, "</head>"}) << QStringLiteral("a\r\nb") << d
            << lines({"<!-- E -->", "<head>", kw("a\r\nb"), ds(d), "</head>"});
        QTest::newRow("blank lines of the page kept, in pre and script too")
            << lines({"<head>", "", kwTag, "", dsTag, "<script>", "var a;", "", "", "var b;", "</script>", "</head>",
                      "<body><pre>", "a", "", "", "b", "</pre>", "", "</body>"})
            << a << d
            << lines({"<!-- E -->", "<head>", "", kw(a), "", ds(d), "<script>", "var a;", "", "", "var b;", "</script>",
                      "</head>", "<body><pre>", "a", "", "", "b", "</pre>", "", "</body>"});
        // The 100 empty items put 101 line ends in a row between the head and the first tag, and
        // the copy must have just as many.
        QTest::newRow("many blank lines before the tags")
            << lines(QStringList({"<head>"}) + QStringList(100, QString()) + QStringList({kwTag, dsTag, "</head>"})) << a
            << d << lines(QStringList({"<!-- E -->", "<head>"}) + QStringList(100, QString()) + QStringList({kw(a), ds(d), "</head>"}));
        // A tag in the middle of a line is put on a line of its own, so the text before and after
        // it is split off.
        QTest::newRow("a tag among others on one line")
            << lines({"<head>", "<title>T</title>" + kwTag + "<link rel=\"x\">", dsTag, "</head>"}) << a << d
            << lines({"<!-- E -->", "<head>", "<title>T</title>", kw(a), "<link rel=\"x\">", ds(d), "</head>"});
        // The word "keywords" in quotes is not enough to count as a tag; taken for one, it would
        // keep the new tag out of the head.
        QTest::newRow("quoted keywords in the body do not stop the insertion")
            << lines({"<head>", "</head>", "<body><p class=\"keywords\">x</p></body>"}) << a << d
            << lines({"<!-- E -->", "<head>", ds(d), kw(a), "</head>", "<body><p class=\"keywords\">x</p></body>"});
        QTest::newRow("keywords tag without a content value goes")
            << lines({"<head>", "<meta name=\"keywords\">", dsTag, "</head>"}) << a << d
            << lines({"<!-- E -->", "<head>", kw(a), ds(d), "</head>"});
        // Without its closing bracket this is not taken as a tag, so it is neither replaced nor
        // removed, and a new keywords tag goes after the head.
        QTest::newRow("a meta without an end stays")
            << lines({"<head>", dsTag, "<meta name=\"keywords\" content=\"x\""}) << a << d
            << lines({"<!-- E -->", "<head>", kw(a), ds(d), "<meta name=\"keywords\" content=\"x\""});
        QTest::newRow("a page that already names the engine")
            << lines({"<!-- E -->", "<head>", kwTag, dsTag, "</head>"}) << a << d
            << lines({"<!-- E -->", "<head>", kw(a), ds(d), "</head>"});
        QTest::newRow("indented tags: the new tags keep the indentation")
            << lines({"<html>", "  <head>", "    " + kwTag, "\t" + dsTag, "  </head>"}) << a << d
            << lines({"<!-- E -->", "<html>", "  <head>", "    " + kw(a), "\t" + ds(d), "  </head>"});
        // The two blanks before the removed tag and its line end go as well, so no blank line is
        // left. The new tag after the head is not indented.
        QTest::newRow("an indented tag that goes takes its line along")
            << lines({"<head>", "  <meta name=\"keywords\">", "  " + dsTag, "</head>"}) << a << d
            << lines({"<!-- E -->", "<head>", kw(a), "  " + ds(d), "</head>"});
        // Only the comment line brings its own CR LF. The page's line feeds stay as they are,
        // since each tag is replaced within its line.
        QTest::newRow("lone line feeds of an edited copy")
            << QStringLiteral("<head>\n<meta name=\"keywords\" content=\"x\">\n<meta name=\"description\" content=\"y\">\n</head>")
            << a << d << QStringLiteral("<!-- E -->\r\n<head>\n") + kw(a) + QStringLiteral("\n") + ds(d)
                              + QStringLiteral("\n</head>");
    }

    void buildsTheCopy()
    {
        QFETCH(QString, page);
        QFETCH(QString, keywords);
        QFETCH(QString, description);
        QFETCH(QString, expected);
        const QString copy = CopyBuilder::build(loaded(page), {QStringLiteral("E"), keywords, description});
        QCOMPARE(copy, expected);
    }

    void theCopyOfACopyKeepsOneComment()
    {
        const QString page = loaded(lines({"<head>", "<title>T</title>", "</head>"}));
        const CopyStep step{QStringLiteral("E"), QStringLiteral("a"), QStringLiteral("b")};
        const QString once = CopyBuilder::build(page, step);
        // The second page starts with the engine's comment instead of the line loaded() adds.
        // Building it again must change nothing: no second comment, and the same tags in the same
        // places.
        QCOMPARE(CopyBuilder::build(once, step), once);
    }

    void theEngineNameCannotEndTheComment_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("comment");

        QTest::newRow("plain") << QStringLiteral("AltaVista") << QStringLiteral("<!-- AltaVista -->");
        // Two dashes in a row are parted by a blank and the brackets become entities, so "-->" in
        // a name turns into "- -&gt;".
        QTest::newRow("comment end") << QStringLiteral("X --><script>alert(1)</script>")
                                     << QStringLiteral("<!-- X - -&gt;&lt;script&gt;alert(1)&lt;/script&gt; -->");
        // Three dashes hold two overlapping pairs, so each dash must be parted from the next;
        // parting the first pair alone would leave "--".
        QTest::newRow("dash runs") << QStringLiteral("a---b") << QStringLiteral("<!-- a- - -b -->");
        QTest::newRow("bang end") << QStringLiteral("a--!>b") << QStringLiteral("<!-- a- -!&gt;b -->");
        QTest::newRow("leading arrow") << QStringLiteral(">x") << QStringLiteral("<!-- &gt;x -->");
        QTest::newRow("nested open") << QStringLiteral("<!--x") << QStringLiteral("<!-- &lt;!- -x -->");
    }

    void theEngineNameCannotEndTheComment()
    {
        QFETCH(QString, engine);
        QFETCH(QString, comment);
        const QString copy = CopyBuilder::build(QString(), {engine, QStringLiteral("a"), QStringLiteral("b")});
        // The comment is the first line, cut at the first CR. Without a CR, indexOf() gives -1 and
        // the whole copy is taken.
        QCOMPARE(copy.left(copy.indexOf(u'\r') < 0 ? copy.size() : copy.indexOf(u'\r')), comment);
        // One comment, ended only where it should be.
        QCOMPARE(copy.count(QLatin1String("-->")), 1);
        QCOMPARE(copy.count(QLatin1String("<!--")), 1);
    }

    void withoutAPageOnlyTheComment()
    {
        // With no page there is no line end after the comment, and the two values are not used.
        QCOMPARE(CopyBuilder::build(QString(), {QStringLiteral("E"), QStringLiteral("a"), QStringLiteral("b")}),
                 QStringLiteral("<!-- E -->"));
    }
};

QTEST_GUILESS_MAIN(TestCopyBuilder)
#include "testcopybuilder.moc"
