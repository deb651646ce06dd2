/*
 * Holds PageDecoder::decode, which works through a page in pieces and calls back between them, to
 * the result of TextCodec::decodePage on the whole page. The rows vary the declared charset, the
 * byte-order mark and the kind and place of invalid bytes. Each page is decoded with several tiny
 * piece sizes, so that a character split between two pieces would show as a difference.
 */
#include "analyzer/pagedecoder.h"
#include "platform/textcodec.h"

#include <QTest>

class TestPageDecoder final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsDecodingWhole_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("contentType");
        // Mixes characters of one, two, three and four bytes. One copy is 22 bytes, so forty make
        // 880.
        const QByteArray accents = QString::fromUtf8("caf\u00E9 \u4E2D\u6587 \U0001F600 \u2014 ").toUtf8();
        QTest::newRow("UTF-8 by the server") << accents.repeated(40) << "text/html; charset=UTF-8";
        QTest::newRow("UTF-8 by the page")
            << "<meta charset=\"utf-8\">" + accents.repeated(40) << "";
        QTest::newRow("UTF-8 with a byte-order mark") << "\xEF\xBB\xBF" + accents.repeated(40) << "text/html; charset=utf-8";
        QTest::newRow("undeclared, valid UTF-8") << "\xEF\xBB\xBF" + accents.repeated(40) << "";
        // The first 880 bytes are valid UTF-8 and only the last byte is not, so the early pieces
        // alone cannot settle what the page is.
        QTest::newRow("undeclared, invalid late") << accents.repeated(40) + "caf\xE9" << "";
        QTest::newRow("undeclared, cut inside a character") << accents.repeated(40) + "\xE4\xB8" << "";
        QTest::newRow("declared UTF-8, invalid bytes") << ("a\xE9\x80z" + accents).repeated(30) << "text/html; charset=utf-8";
        // Forms a strict reading of UTF-8 refuses, late in the page.
        QTest::newRow("declared UTF-8, an encoded surrogate")
            << accents.repeated(40) + "\xED\xA0\x80" << "text/html; charset=utf-8";
        QTest::newRow("undeclared, an overlong form") << accents.repeated(40) + "\xC0\xAF" << "";
        QTest::newRow("undeclared, above U+10FFFF") << accents.repeated(40) + "\xF4\x90\x80\x80" << "";
        QTest::newRow("undeclared, noncharacters and the last code point")
            << accents.repeated(40) + "\xEF\xBF\xBE\xEF\xBF\xBF\xF4\x8F\xBF\xBF" << "";
        QTest::newRow("Windows-1252 by name") << QByteArray("caf\xE9 \x96 \x80 ").repeated(50) << "text/html; charset=ISO-8859-1";
        QTest::newRow("another single-byte charset") << QByteArray("\xE8\xE9\xEA ").repeated(50) << "text/html; charset=iso-8859-2";
        QTest::newRow("a multi-byte charset") << QByteArray("\x82\xA0\x82\xA2 ").repeated(50) << "text/html; charset=shift_jis";
        // The length is given because the bytes hold zeros, at which a plain literal would end.
        // The literal is split so that the a is not read as a further digit of \xFE.
        QTest::newRow("UTF-16 with its mark") << QByteArray("\xFF\xFE" "a\0b\0", 6).repeated(1) << "";
        QTest::newRow("an unknown charset") << accents.repeated(40) << "text/html; charset=x-unknown";
        QTest::newRow("empty") << QByteArray() << "";
        // Only a mark at the very start of the page is a byte-order mark;
        // one further on is the page's own U+FEFF, wherever a piece begins.
        QTest::newRow("U+FEFF inside a UTF-8 page")
            << "\xEF\xBB\xBF" + ("ab\xEF\xBB\xBF" + accents).repeated(20) << "text/html; charset=utf-8";
        QTest::newRow("U+FEFF inside an undeclared page") << ("\xEF\xBB\xBF" + accents).repeated(20) << "";
    }
    void sameAsDecodingWhole()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, contentType);
        const QString whole = TextCodec::decodePage(page, contentType);
        // Makes sure the reference result itself is right: a leading mark goes and the others
        // stay. The page with 21 marks, one of them in front, must give 20 U+FEFF.
        QCOMPARE(whole.count(QChar(0xFEFF)), page.count("\xEF\xBB\xBF") - (page.startsWith("\xEF\xBB\xBF") ? 1 : 0));
        // Pieces so small that they fall inside characters everywhere.
        for (const qsizetype piece : {1, 2, 3, 5, 7, 64}) {
            int yields = 0;
            QCOMPARE(PageDecoder::decode(page, contentType, [&yields] { ++yields; }, piece), whole);
            // Other charsets are decoded whole.
            const bool inPieces = !contentType.contains(QLatin1String("shift_jis"))
                                  && !contentType.contains(QLatin1String("8859-2")) && !page.startsWith("\xFF\xFE");
            // A page of two pieces or fewer may finish with a single yield, so nothing is asked of
            // it. 880 bytes in pieces of 64 make 14 pieces.
            if (inPieces && page.size() > 2 * piece)
                QVERIFY(yields > 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestPageDecoder)
#include "testpagedecoder.moc"
