/*
 * Runs HtmlEntities::decodeAll over a table of texts and compares each result with the expected
 * string. The data function fills the rows, and Qt Test then calls the test function once per row.
 * A flag in the row picks the context, because the same text may decode differently in running
 * text and in an attribute value.
 */
#include "analyzer/htmlentities.h"

#include <QTest>

class TestHtmlEntities final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodeAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("attribute");
        QTest::addColumn<QString>("decoded");

        QTest::newRow("decimal") << "it&#39;s" << false << "it's";
        QTest::newRow("hexadecimal, either x") << "&#x41;&#X42;&#x00043;" << false << "ABC";
        // A number ends at the first character that is no digit of its base: the blank after 65
        // stays, and z ends 42.
        QTest::newRow("a number without ;") << "&#65 &#x42z" << false << "A Bz";
        QTest::newRow("no digits is text") << "&#; &#x; &#q" << false << "&#; &#x; &#q";
        // The last number does not fit 32 bits, so the row also covers overflow while reading
        // digits.
        QTest::newRow("zero, a surrogate, too large")
            << "&#0;&#xD800;&#x110000;&#99999999999;" << false << QString::fromUtf8("\uFFFD\uFFFD\uFFFD\uFFFD");
        QTest::newRow("128 to 159 are Windows-1252") << "&#150;&#x80;&#159;" << false
                                                    << QString::fromUtf8("\u2013\u20AC\u0178");
        // 128512 is U+1F600, which takes two UTF-16 units in a QString.
        QTest::newRow("beyond the basic plane") << "&#128512;&Afr;" << false
                                                << QString::fromUtf8("\U0001F600\U0001D504");
        QTest::newRow("a name for two code points") << "&NotEqualTilde;" << false << QString::fromUtf8("\u2242\u0338");
        QTest::newRow("names are case-sensitive") << "&Eacute;&eacute;&EACUTE;" << false
                                                  << QString::fromUtf8("\u00C9\u00E9&EACUTE;");
        QTest::newRow("common names") << "&lt;&gt;&amp;&quot;&apos;&nbsp;&mdash;&hellip;&rsquo;&copy;" << false
                                      << QString::fromUtf8("<>&\"'\u00A0\u2014\u2026\u2019\u00A9");
        // Decoded text is not scanned again: &amp;nbsp; gives the six characters &nbsp; and no
        // blank.
        QTest::newRow("read once") << "&amp;nbsp; &amp;amp;" << false << "&nbsp; &amp;";
        QTest::newRow("unknown names and lone ampersands") << "&bogus; AT&T & &;" << false << "&bogus; AT&T & &;";
        QTest::newRow("legacy names without ;") << "&copy2024 &amp &ltx" << false
                                                << QString::fromUtf8("\u00A92024 & <x");
        QTest::newRow("a newer name needs its ;") << "&mdash x" << false << "&mdash x";
        // No name matches notit, so the shorter &not is decoded and "it;" stays as text.
        QTest::newRow("the longest legacy name") << "&notin; &notit;" << false
                                                 << QString::fromUtf8("\u2209 \u00ACit;");
        // Before = or a letter, a name without its semicolon stays as it is; &amp;b has the
        // semicolon, and the last &amp ends the value, so both decode.
        QTest::newRow("legacy name before a letter in an attribute")
            << "?a=1&copy=2&amp;b&ampx &amp" << true << "?a=1&copy=2&b&ampx &";
    }
    void decodeAll()
    {
        QFETCH(QString, text);
        QFETCH(bool, attribute);
        QFETCH(QString, decoded);
        QCOMPARE(HtmlEntities::decodeAll(text, attribute ? HtmlEntities::Context::Attribute : HtmlEntities::Context::Text),
                 decoded);
    }
};

QTEST_GUILESS_MAIN(TestHtmlEntities)
#include "testhtmlentities.moc"
