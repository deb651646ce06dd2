/*
 * Turns the user's details and one URL into the form text that an engine receives. detailText
 * finds the text behind a catalogue key, encodeValue makes it fit for a form field, and formData
 * strings the engine's fields together. body adds the URL's own field to that, and getUrl sets the
 * engine's address in front. Nothing here keeps state, so the order of calls is free.
 */
#include "promotion/submissionform.h"

#include <QUrl>

namespace SubmissionForm {

QString detailText(CatalogueKey key, const SubmissionDetails &details)
{
    switch (key) {
    case CatalogueKey::FName:
        return details.firstName;
    case CatalogueKey::SName:
        return details.surname;
    case CatalogueKey::FullName:
        return details.firstName + u' ' + details.surname;
    case CatalogueKey::Email:
        return details.email;
    case CatalogueKey::Street:
        return details.street;
    case CatalogueKey::City:
        return details.city;
    case CatalogueKey::State:
        return details.state;
    case CatalogueKey::Zip:
        return details.zip;
    case CatalogueKey::Phone:
        return details.phone;
    case CatalogueKey::Fax:
        return details.fax;
    case CatalogueKey::Company:
        return details.company;
    // Any other key has no detail behind it, so formData sends that field's name with an empty
    // value.
    default:
        return {};
    }
}

QByteArray encodeValue(const QString &text)
{
    // Blanks are left out of the encoding so that the next step can turn them into "+". A typed
    // "+" has become "%2B" by then, so the two stay apart: "a b+c" gives "a+b%2Bc".
    QByteArray encoded = QUrl::toPercentEncoding(text, " ");
    encoded.replace(' ', '+');
    return encoded;
}

QByteArray formData(const EngineEntry &engine, const SubmissionDetails &details)
{
    QByteArray data;
    for (const EngineField &field : engine.fields) {
        data += field.text.toUtf8();
        if (field.key != CatalogueKey::SubmitExtras)
            data += encodeValue(detailText(field.key, details));
        data += '&';
    }
    return data;
}

QByteArray body(const EngineEntry &engine, const SubmissionDetails &details, const QString &url)
{
    QByteArray data = formData(engine, details) + engine.submitUrl.toUtf8() + encodeValue(url);
    // An encoded URL holds no "&", so this cut happens only when the URL is empty and the text
    // before it ends in "&".
    if (data.endsWith('&'))
        data.chop(1);
    return data;
}

QString getUrl(const EngineEntry &engine, const SubmissionDetails &details, const QString &url)
{
    return engine.submitAction + QString::fromUtf8(body(engine, details, url));
}

} // namespace SubmissionForm
