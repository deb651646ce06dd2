/*
 * Checks the text that SubmissionForm builds to submit a web address to an engine. The table gives
 * an engine's fields, the submitter's details and the address; engine() turns the compact field
 * notation into an EngineEntry. Each row is checked twice, as a request body and as a GET address,
 * because both must carry the same text.
 */
#include "promotion/submissionform.h"

#include <QTest>

namespace {

// An engine from "key|field" pairs; "submit_extras=" pairs give extras.
EngineEntry engine(const QStringList &fields, const QString &submitUrl)
{
    EngineEntry entry;
    entry.submitUrl = submitUrl;
    entry.submitAction = QStringLiteral("http://engine.example/add?");
    for (const QString &field : fields) {
        // "fname=|fn=" gives the key "fname=" and the text "fn="; the equals sign belongs to both.
        // Anything after the first bar stays in the text.
        const QString key = field.section(u'|', 0, 0);
        const QString text = field.section(u'|', 1);
        // Finds the enum value by its text. This relies on the keys from EngineName to GenText
        // having consecutive values; a key text that matches none of them adds no field.
        for (int k = int(CatalogueKey::EngineName); k <= int(CatalogueKey::GenText); ++k) {
            if (EngineCatalogue::keyText(CatalogueKey(k)) == key)
                entry.fields.append({CatalogueKey(k), text});
        }
    }
    return entry;
}

SubmissionDetails details()
{
    // Street and zip stay empty, which the row "missing detail keeps its field" depends on.
    SubmissionDetails d;
    d.firstName = QStringLiteral("John");
    d.surname = QStringLiteral("Smith");
    d.email = QStringLiteral("john@example.org");
    d.city = QStringLiteral("Bath");
    return d;
}

} // namespace

// Lets a table column hold SubmissionDetails. It has to stand at global scope, ahead of the
// addColumn and QFETCH calls that use the type.
Q_DECLARE_METATYPE(SubmissionDetails)

class TestSubmissionForm final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void body_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("submitUrl");
        QTest::addColumn<SubmissionDetails>("details");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("body");

        const SubmissionDetails d = details();
        QTest::newRow("detail keys in catalogue order")
            << QStringList{"fname=|fn=", "email=|mail=", "sname=|sn="} << "url=" << d << "http://my.example/"
            << QByteArray("fn=John&mail=john%40example.org&sn=Smith&url=http%3A%2F%2Fmy.example%2F");
        QTest::newRow("full name with its blank") << QStringList{"fullname=|name="} << "u=" << d << "http://a.example/x"
                                                  << QByteArray("name=John+Smith&u=http%3A%2F%2Fa.example%2Fx");
        // Extras go out unencoded, so their "&" still separates fields, while details and address
        // are percent-encoded.
        QTest::newRow("extras as written") << QStringList{"submit_extras=|lang=en&x=1", "city=|c="} << "url=" << d
                                           << "http://a.example/"
                                           << QByteArray("lang=en&x=1&c=Bath&url=http%3A%2F%2Fa.example%2F");
        QTest::newRow("missing detail keeps its field") << QStringList{"street=|st=", "zip=|z="} << "url=" << d
                                                        << "http://a.example/"
                                                        << QByteArray("st=&z=&url=http%3A%2F%2Fa.example%2F");
        // Characters with a meaning in a form must arrive as data: "&" becomes %26, "=" %3D and
        // "+" %2B, since a bare plus means a blank. "ö" becomes its two UTF-8 bytes, %C3%B6.
        SubmissionDetails tricky = d;
        tricky.firstName = QStringLiteral("Jo&url=evil");
        tricky.surname = QStringLiteral("Sm=ith+Söhne\r\n%");
        QTest::newRow("details cannot add fields")
            << QStringList{"fname=|fn=", "sname=|sn="} << "url=" << tricky << "http://a.example/?a=1&b=2&"
            << QByteArray("fn=Jo%26url%3Devil&sn=Sm%3Dith%2BS%C3%B6hne%0D%0A%25&url=http%3A%2F%2Fa.example%2F%3Fa%3D1%26b%3D2%26");
        // Without a field name the address still follows, bare, after the "&".
        QTest::newRow("no submit_url field") << QStringList{"fname=|fn="} << "" << d << "http://a.example/"
                                             << QByteArray("fn=John&http%3A%2F%2Fa.example%2F");
        // With neither name nor address, "fn=John&" would remain; the last "&" is removed.
        QTest::newRow("one last ampersand cut") << QStringList{"fname=|fn="} << "" << d << ""
                                                << QByteArray("fn=John");
        QTest::newRow("no fields at all") << QStringList{} << "url=" << d << "http://a.example/"
                                          << QByteArray("url=http%3A%2F%2Fa.example%2F");
    }

    void body()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, submitUrl);
        QFETCH(SubmissionDetails, details);
        QFETCH(QString, url);
        QFETCH(QByteArray, body);
        const EngineEntry entry = engine(fields, submitUrl);
        QCOMPARE(SubmissionForm::body(entry, details, url), body);
        // A GET appends the very same text to the target, nothing between.
        QCOMPARE(SubmissionForm::getUrl(entry, details, url), entry.submitAction + QString::fromLatin1(body));
    }
};

QTEST_GUILESS_MAIN(TestSubmissionForm)
#include "testsubmissionform.moc"
