/*
 * Turns a whois answer into an HTML page or a plain text file. Both forms pass through withCrLf()
 * first, so the splitting loop can rely on CR LF whichever line ends the answer box held. The page
 * goes out line by line through a ReportWriter, while the plain text is written in a single call.
 */
#include "servertools/whoisexport.h"

#include "frame/reporttemplate.h"
#include "frame/reportwriter.h"
#include "platform/textfile.h"

namespace {

// The answer box may hold LF or CR LF line ends; the files hold CR LF.
QString withCrLf(const QString &text)
{
    QString out = text;
    // Existing CR LF pairs are reduced to LF first; without this step the next one would turn them
    // into CR CR LF.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return out;
}

} // namespace

namespace WhoisExport {

QStringList htmlLines(const QString &domain, const QString &answer)
{
    QStringList lines;
    lines << QStringLiteral("<HTML><HEAD><TITLE>Whois Report on ") + ReportTemplate::htmlEscape(domain)
                 + QStringLiteral("</TITLE></head><body bgcolor=#ffffff text=#000000 link=#000099 vlink=#663366 "
                                  "alink=#ff0000><BR><BR><BR>");
    lines << QStringLiteral("<table border='1' align='Center'><tr><td bgcolor='#FFCC00'><center>Result of "
                            "Search</center></td></tr><tr><td>");
    const QString text = withCrLf(answer);
    qsizetype from = 0;
    for (;;) {
        // For "a\r\nb", end is 1, the line taken is "a\r" and from becomes 3; the next search
        // fails, so "b" is dropped and "<BR>" closes the answer.
        const qsizetype end = text.indexOf(QLatin1String("\r\n"), from);
        if (end < 0) {
            lines << QStringLiteral("<BR>");
            break;
        }
        // The line keeps its CR, as the page always had it.
        const QString line = text.mid(from, end + 1 - from);
        if (!line.contains(QLatin1String("Connecting to "), Qt::CaseInsensitive))
            lines << ReportTemplate::htmlEscape(line) + QStringLiteral("<BR>");
        from = end + 2;
    }
    lines << QStringLiteral("</td></tr></table></BODY></HTML>");
    return lines;
}

QString writeHtml(const QString &path, const QString &domain, const QString &answer)
{
    ReportWriter writer;
    writer.open(path);
    for (const QString &line : htmlLines(domain, answer))
        writer.line(line);
    const ReportError error = writer.close();
    return error ? error.description : QString();
}

QString writeText(const QString &path, const QString &answer)
{
    QString error;
    // One more CR LF is added, so an answer that already ends in a line end gets an empty last
    // line.
    if (!TextFile::writeText(path, withCrLf(answer) + QStringLiteral("\r\n"), &error))
        return error.isEmpty() ? QStringLiteral("The file could not be written.") : error;
    return {};
}

} // namespace WhoisExport
