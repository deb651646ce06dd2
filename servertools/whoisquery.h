#pragma once

#include <QByteArray>
#include <QString>

// The name that the user types for a whois look-up, and what is made of it.
namespace WhoisQuery {

// Drops an "http://" prefix and then a "www." one (letter case ignored),
// each with everything before its first occurrence; a path or a trailing
// "/" stays.
QString stripPrefixes(const QString &name);

// Why the name cannot be sent, or empty. The query is one line, so a line
// break or another control character in it would let the text run on as
// further commands to the server.
QString nameProblem(const QString &name);

// The query line: the name, as its ASCII form when it holds other
// letters, and CR LF.
QByteArray query(const QString &name);

// The registrar's page for the name: the address ends in its query key,
// and the name follows percent-encoded, so that no character of it can
// start another parameter or leave the query.
QString registrarAddress(const QString &page, const QString &name);

} // namespace WhoisQuery
