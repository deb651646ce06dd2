#pragma once

#include "promotion/enginecatalogue.h"
#include "promotion/submissionsetup.h"

#include <QByteArray>
#include <QString>

// The form data that a POST or GET engine gets for one URL: for every
// detail line of the engine's block its field name (with the "=") and the
// user's text, for every extras line the extras as written, each followed
// by "&"; then the "submit_url=" field and the URL; one last "&" is cut.
//
// The user's texts and the URL are percent-encoded (UTF-8, a blank as "+",
// as a browser sends a form), so a "&" or "=" typed into a detail or
// standing in the URL stays inside its own field and can neither add a
// field nor override one. The field names and extras come from the
// catalogue and go out as the catalogue writes them.
namespace SubmissionForm {

QString detailText(CatalogueKey key, const SubmissionDetails &details);
QByteArray encodeValue(const QString &text);
// The engine's fields, each ended by "&".
QByteArray formData(const EngineEntry &engine, const SubmissionDetails &details);
// The request body of one URL (POST), also the query appended for a GET.
QByteArray body(const EngineEntry &engine, const SubmissionDetails &details, const QString &url);
// The "submit_action=" value directly followed by the body.
QString getUrl(const EngineEntry &engine, const SubmissionDetails &details, const QString &url);

} // namespace SubmissionForm
