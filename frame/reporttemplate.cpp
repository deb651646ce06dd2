/*
 * Builds an HTML report as a stream of fragments: the steps make text from the stored style and
 * pass it to one private write function, which sends it through the markup keeper to the file
 * writer. Beginning a report settles the pictures first, so the head already knows which of them
 * it can show; ending it closes open elements, adds the footer and commits the file. Two failures
 * are kept apart: that of the beginning, held here and tested by later steps, and that of the
 * writer, which sticks until the file is opened again. The sample report fills the same members by
 * hand and then takes the same path.
 */
#include "frame/reporttemplate.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "platform/services.h"
#include "platform/shellservice.h"

namespace {

// The report window opens behind the program, which keeps the focus.
constexpr int SHOW_NO_ACTIVATE = 4;

// Compares the parsed number, so empty or unreadable text, which parses to nothing, counts as off.
// The picture flags are tested differently, as the exact text "1".
bool flagIsOne(const QString &flag)
{
    return ReportStyle::toInt16(flag) == 1;
}

// Without a slash lastIndexOf() gives -1, so mid(0) returns the whole text; a path ending in "/"
// gives an empty name, which copyPicture() refuses. Only forward slashes separate here.
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Browsers of today ignore <basefont>, which would leave the body font and
// text colour of the style without effect; the same values as a style rule
// carry them. Quotes and markup characters cannot end the rule early.
QString baseFontStyle(const ReportStyle &style)
{
    // The seven keywords stand for the HTML font sizes 1 to 7, so size 3 takes SIZES[2], "medium".
    static const char *const SIZES[] = {"x-small", "small", "medium", "large", "x-large", "xx-large", "xxx-large"};
    // The clamp keeps the index below inside the table: "9" becomes 7, "-2" becomes 1, and text
    // that is no number becomes 3.
    const int size = std::clamp(ReportStyle::toInt16(style.bodyFontSize).value_or(3), 1, 7);
    QString face = style.bodyFontName;
    face.removeIf([](QChar c) { return QStringView(u"'\"<>{};\\").contains(c); });
    QString colour = style.BodyTextHEX;
    colour.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        // Both "#FF0000" and a colour name such as "red" pass unchanged; spaces and punctuation
        // are dropped.
        return !(u == u'#' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'));
    });
    return QStringLiteral("<style type='text/css'>body { font-family: '") + face + QStringLiteral("'; font-size: ")
           + QLatin1String(SIZES[size - 1]) + QStringLiteral("; color: ") + colour + QStringLiteral(" }</style>");
}

} // namespace

// Only the reference is kept, so the services must outlive the report.
ReportTemplate::ReportTemplate(const Services &services)
    : m_services(services)
{
}

QString ReportTemplate::ChooseReportFile(DialogService &dialogs, CommonDialog &commonDialog,
                                         const QString &presetName, const QString &temporaryPath)
{
    for (;;) {
        const MsgAnswer answer = dialogs.message(QStringLiteral("Do you wish to save this report?"), MsgButtons::YesNo,
                                                 MsgIcon::None, QStringLiteral("Save Report?"));
        // Whatever is not Yes counts as No, so a box closed in another way also ends with the
        // temporary file.
        if (answer != MsgAnswer::Yes)
            return temporaryPath;
        // Set again on each round, so a name left from a cancelled dialog does not replace the
        // preset.
        commonDialog.fileName = presetName;
        commonDialog.filter = QStringLiteral("HTML files (*.html, *.htm)|*.html;*.htm");
        commonDialog.dialogTitle = QStringLiteral("Save report as....");
        if (dialogs.showSave(commonDialog) && !commonDialog.fileName.isEmpty())
            return commonDialog.fileName;
    }
}

// The texts are taken by value because the coroutine goes on after the caller's arguments may be
// gone; its frame holds the copies across each wait.
Task<QString> ReportTemplate::askReportFile(DialogService *dialogs, CommonDialog *commonDialog, QString presetName,
                                            QString temporaryPath)
{
    const QString question = QStringLiteral("Do you wish to save this report?");
    const QString title = QStringLiteral("Save Report?");
    for (;;) {
        const MsgAnswer answer = co_await dialogs->ask(question, MsgButtons::YesNo, MsgIcon::None, title);
        if (answer != MsgAnswer::Yes)
            co_return temporaryPath;
        commonDialog->fileName = presetName;
        commonDialog->filter = QStringLiteral("HTML files (*.html, *.htm)|*.html;*.htm");
        commonDialog->dialogTitle = QStringLiteral("Save report as....");
        const std::optional<QString> chosen = co_await dialogs->askSave(*commonDialog);
        // A cancelled dialog gives no value. It and an empty name both lead back to the question,
        // and commonDialog keeps the preset.
        if (chosen && !chosen->isEmpty()) {
            // The common dialog keeps the name chosen last, as with every
            // other use of it.
            commonDialog->fileName = *chosen;
            co_return *chosen;
        }
    }
}

namespace {

// Compares piece by piece, so large pictures are not held in memory whole, and stops at the first
// difference. A file that cannot be opened counts as different, which makes copyPicture() go on to
// replace the copy.
bool sameBytes(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 PIECE = 64 * 1024;
    for (;;) {
        const QByteArray x = first.read(PIECE);
        const QByteArray y = second.read(PIECE);
        if (x != y)
            return false;
        // Both pieces are empty here, since they were equal. An empty read can also mean a read
        // error, so the files count as the same only when both really stand at their end.
        if (x.isEmpty())
            return first.atEnd() && second.atEnd();
    }
}

} // namespace

// Puts the picture into an images folder that must already exist and sets the reference the page
// uses. The reference is set before the copying, so after a failure it may be filled; the caller
// has to clear it.
ReportError ReportTemplate::copyPicture(const QString &picture, const QString &imagesFolder, QString &reference)
{
    const QString name = fileNameOf(picture);
    const QFileInfo source(picture);
    if (name.isEmpty() || !source.isFile())
        return ReportFailure::make(ReportFailure::FileNotFound);
    // The reference is relative to the report and is escaped because it goes into a quoted
    // attribute, while the file on disk keeps its plain name: "C:/pics/a&b.png" is copied to
    // "a&b.png" and referred to as "images/a&amp;b.png".
    reference = QStringLiteral("images/") + htmlEscape(name);

    const QString target = imagesFolder + u'/' + name;
    const QFileInfo targetInfo(target);
    // A picture chosen from this very images folder is already in place;
    // removing the "old copy" first would delete the picture itself.
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == source.canonicalFilePath())
        return {};
    // The copy an earlier report left is kept when it is the same picture:
    // every report would otherwise copy it again and wait for the disk.
    if (targetInfo.isFile() && targetInfo.size() == source.size() && sameBytes(picture, target))
        return {};
    // QFile::copy() does not overwrite, so a differing old copy has to go first. A folder of that
    // name cannot be removed this way and ends in the same failure.
    if (targetInfo.exists() && !QFile::remove(target))
        return ReportFailure::make(ReportFailure::PathFileAccess);
    if (!QFile::copy(picture, target))
        return ReportFailure::make(ReportFailure::PathFileAccess);
    return {};
}

// Keeps the outcome so that the later steps and EndReport() can return it without touching the
// writer.
const ReportError &ReportTemplate::BeginReport(const QString &path, const QString &title)
{
    m_failure = beginReport(path, title);
    return m_failure;
}

// The order matters: the style decides which pictures are wanted, the copying decides which are
// shown, and only then is the file opened and the head written.
ReportError ReportTemplate::beginReport(const QString &path, const QString &title)
{
    m_style = ReportStyle::read(m_services);
    m_path = path;
    // "C:/out/r.html" gives "C:/out/". A bare file name gives an empty folder, which stands for
    // the current directory below.
    m_folder = path.left(path.lastIndexOf(u'/') + 1);
    // Cleared before any early return, so a second report from the same object does not show the
    // pictures of the first.
    m_largeReference.clear();
    m_smallReference.clear();
    m_showLarge = false;
    m_showSmall = false;

    const bool large = m_style.UseLargePic == QLatin1String("1");
    const bool small = m_style.UseSmallPic == QLatin1String("1");
    const QString imagesFolder = m_folder + QStringLiteral("images");
    // A picture that cannot be put beside the report costs the report its
    // picture, not the report: it is written without it, and the user is
    // told once which picture is missing.
    QStringList lost;
    // Returns whether the page may show the picture. A failure is noted in the list instead of
    // ending the report.
    const auto place = [&](const QString &picture, QString &reference) {
        const ReportError e = copyPicture(picture, imagesFolder, reference);
        if (e) {
            reference.clear();
            lost << QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(picture), e.description);
        }
        return !e;
    };
    if (large || small) {
        const QFileInfo images(imagesFolder);
        // Checked before the images folder is made: otherwise a missing report folder would first
        // look like a lost picture, although the report itself cannot be written there.
        const bool folderThere = m_folder.isEmpty() || QFileInfo(m_folder).isDir();
        if (!folderThere)
            return ReportFailure::make(ReportFailure::PathNotFound);
        // A plain file called "images" blocks the folder just as a failed mkdir() does. mkdir()
        // makes one level only, which is enough because the report's folder is known to exist.
        if ((images.exists() && !images.isDir()) || (!images.exists() && !QDir().mkdir(imagesFolder))) {
            const QString why = ReportFailure::make(ReportFailure::PathFileAccess).description;
            // A picture that is switched off stands in the list as an empty text and is skipped.
            for (const QString &picture : {large ? m_style.LargePicture : QString(), small ? m_style.SmallPicture : QString()}) {
                if (!picture.isEmpty())
                    lost << QStringLiteral("%1 (%2: %3)").arg(QDir::toNativeSeparators(picture), why,
                                                              QDir::toNativeSeparators(imagesFolder));
            }
        } else {
            // With the flag off, place() is not called at all, so an unused picture is neither
            // copied nor reported as lost.
            m_showLarge = large && place(m_style.LargePicture, m_largeReference);
            m_showSmall = small && place(m_style.SmallPicture, m_smallReference);
        }
    }

    // The temporary report, written again by the next run, does not wait
    // for the disk; a report the user named does.
    m_writer.setScratch(m_services.paths.isTemporaryFile(path));
    // Opening clears the writer's earlier failure. If it fails, the message about lost pictures is
    // not shown, since there is no report to miss them.
    if (ReportError e = m_writer.open(path))
        return e;
    writeHead(title);
    if (!lost.isEmpty())
        m_services.dialogs.message(QStringLiteral("The report is written without its picture: %1 could not be copied "
                                                  "beside the report. You can choose another picture under "
                                                  "Edit Report Configuration.")
                                       .arg(lost.join(QStringLiteral(" and "))),
                                   MsgButtons::Ok, MsgIcon::Exclamation);
    // Lost pictures do not count as a failure; what is returned is the state of the writer after
    // the head.
    return m_writer.error();
}

void ReportTemplate::writeHead(const QString &title)
{
    const ReportStyle &s = m_style;
    // The declared character set has to match the Latin-1 bytes that ReportWriter::encode()
    // produces. The title goes in unescaped, so the caller must have escaped it.
    write(QStringLiteral("<html>\r\n<head>\r\n"
                                 "<meta http-equiv='Content-Type' content='text/html; charset=iso-8859-1'>\r\n"
                                 "<title>")
                  + title + QStringLiteral("</title>\r\n") + baseFontStyle(s)
                  + QStringLiteral("\r\n</head>\r\n\r\n<body bgcolor='") + s.BodyBackgroundHEX
                  + QStringLiteral("' link='") + s.LinkHEX + QStringLiteral("' vlink='") + s.VlinkHEX
                  + QStringLiteral("' alink='") + s.AlinkHEX + QStringLiteral("'>"));
    // The text brings its own line end and write() adds another, so a blank line follows in the
    // file.
    write(QStringLiteral("<basefont size=") + s.bodyFontSize + QStringLiteral(" face='") + s.bodyFontName
                  + QStringLiteral("' color='") + s.BodyTextHEX + QStringLiteral("'>\r\n"));
    if (m_showLarge)
        write(QStringLiteral("<p align='center'><img src='") + m_largeReference + QStringLiteral("'></p>\r\n"));
}

// Opens a paragraph, a font and a bold element and closes none of them: the caller's text ends
// them, or the markup keeper does.
const ReportError &ReportTemplate::WriteReportHeading(const QString &heading)
{
    // When BeginReport() stopped before opening the file, a fresh writer would answer 75 for lack
    // of a file and hide the real cause, such as 76.
    if (m_failure)
        return m_failure;
    return write(
        QStringLiteral("<p align='center'><font size='4' face='Arial, Helvetica, sans - serif'><b>") + heading);
}

// The date follows the default locale's short format, while the time is 24-hour whatever the
// locale. With both flags on, five past two in the afternoon reads as the date followed by ",
// 14:05".
QString ReportTemplate::dateLine(const ReportStyle &style, const QDateTime &now)
{
    const QString date = QLocale().toString(now.date(), QLocale::ShortFormat);
    const QString time = now.time().toString(QStringLiteral("HH:mm"));
    const bool showDate = flagIsOne(style.showDate);
    const bool showTime = flagIsOne(style.showTime);
    QString when;
    if (showDate && showTime)
        when = date + QStringLiteral(", ") + time;
    else if (showDate)
        when = date;
    else if (showTime)
        when = time;
    else
        return {};
    return QStringLiteral("<p align='center'><font face='Arial' size='3'><b>Report created ") + when
           + QStringLiteral("</b></font></p>");
}

const ReportError &ReportTemplate::WriteReportDate()
{
    if (m_failure)
        return m_failure;
    const QString text = dateLine(m_style, m_clock ? m_clock() : QDateTime::currentDateTime());
    // With both flags off nothing is written, and the writer's standing failure is still handed
    // on.
    if (text.isEmpty())
        return m_writer.error();
    return write(text + QStringLiteral("\r\n"));
}

const ReportError &ReportTemplate::line(const QString &text)
{
    if (m_failure)
        return m_failure;
    return write(text);
}

const ReportError &ReportTemplate::closedLine(const QString &text)
{
    if (m_failure)
        return m_failure;
    // While the keeper holds back earlier text, writing straight to the file would put this line
    // ahead of it, so the line takes the usual way through the keeper.
    if (m_markup.holdsBack())
        return write(text);
    return m_writer.line(text);
}

// The line end is added before the keeper takes the text, so it stays in sequence with its line if
// the keeper delays or completes it. With the keeper off, the writer adds the same CR LF itself.
const ReportError &ReportTemplate::write(const QString &text)
{
    if (!m_wellFormed)
        return m_writer.line(text);
    return m_writer.text(m_markup.take(text + QStringLiteral("\r\n")));
}

void ReportTemplate::writeFooter()
{
    write(QStringLiteral("<BR><BR><BR>\r\n"));
    // The footer closes its own paragraph and centre; what the notice
    // leaves open the markup keeper closes before the font ends.
    if (m_showSmall)
        write(QStringLiteral("<p align='center'><img src='") + m_smallReference + QStringLiteral("'></p>\r\n"));
    write(QStringLiteral("<hr width='250'>\r\n"));
    write(QStringLiteral("<center><font color='#000000' size='1'>") + m_style.Copyright
                  + QStringLiteral("</font></center></body></html>"));
}

// The writes in between are not checked: after a failure the writer ignores further text, and
// close() returns that first failure. Only a successful close puts the new file in place.
ReportError ReportTemplate::EndReport()
{
    if (m_failure)
        return m_failure;
    // What the tool's lines left open (the table of a run stopped half-way)
    // ends before the footer, which belongs to the page itself.
    if (m_wellFormed)
        m_writer.text(m_markup.closeInside(u"body"));
    writeFooter();
    // Must come after the footer, as it lets the keeper hand over what it still has before the
    // file is committed.
    if (m_wellFormed)
        m_writer.text(m_markup.finish());
    return m_writer.close();
}

// Call it after a successful EndReport(), since the file is not in place before. View and print
// are independent: both may be set, and with neither nothing happens.
void ReportTemplate::ShowReport(ShellService &shell, const QString &path, bool view, bool print)
{
    if (view)
        shell.OpenWithShell(path, SHOW_NO_ACTIVATE, {}, {}, {});
    if (print)
        shell.OpenWithShell(path, SHOW_NO_ACTIVATE, {}, {}, QStringLiteral("Print"));
}

// Does not go through BeginReport(), which would read the stored style over the pending one and
// copy the pictures. The members it would set are filled here instead.
ReportError ReportTemplate::WriteSampleReport(const Services &services, const ReportStyle &pending, const Clock &clock)
{
    ReportTemplate sample(services);
    sample.m_style = pending;
    sample.m_path = services.paths.resourceFile(QStringLiteral("test_report.html"));
    // The full path of the picture serves as the reference, because nothing is copied beside the
    // sample.
    sample.m_largeReference = htmlEscape(pending.LargePicture);
    sample.m_smallReference = htmlEscape(pending.SmallPicture);
    sample.m_showLarge = pending.UseLargePic == QLatin1String("1");
    sample.m_showSmall = pending.UseSmallPic == QLatin1String("1");

    if (ReportError e = sample.m_writer.open(sample.m_path))
        return e;
    sample.writeHead(QStringLiteral("Test Report"));
    // Has to precede the date line, which asks the clock; an empty clock means the current time.
    sample.setClock(clock);
    sample.WriteReportDate();
    sample.write(QStringLiteral("<p align='center'>This is standard body text.</p>\r\n"));
    sample.write(QStringLiteral("<p align='center'>This is a <a href='#bookmark'>Hyperlink</a> to test Hyperlink Colors. "
                          "Click and hold to view 'Active Link' color. Click and let go to return to this page and "
                          "view 'Visited Link ' <a name=bookmark>Color.</a> </p>\r\n"));
    sample.write(QStringLiteral("<div align='center'><center><table ") + TableAttributes(pending)
           + QStringLiteral("><tr><td colspan='3' bgcolor='") + pending.HcellBackgroundHEX + QStringLiteral("'>\r\n"));
    sample.write(HeaderCellFont(pending)
           + QStringLiteral("<b>This is the Header cell which shows Header Font, Size and Colour</b></font></p></td>\r\n"));
    // Ends the cell's opening tag, so each use below needs an unfinished "<td" before it.
    const QString cell = QStringLiteral("bgcolor='") + pending.ScellBackgroundHEX + QStringLiteral("'>");
    // The text closes the paragraph but not the font that StandardCellFont() opened; that is left
    // to the markup keeper.
    sample.write(QStringLiteral("</tr><tr><td width='25' ") + cell + QStringLiteral("&nbsp;</td><td ") + cell
           + StandardCellFont(pending)
           + QStringLiteral("This is a standard cell showing normal Font, Size and Colour values</p></td>"
                            "<td width='25' ")
           + cell + QStringLiteral("&nbsp;</td></tr></table></center></div>\r\n"));
    if (ReportError e = sample.EndReport())
        return e;
    services.shell.OpenWithShell(sample.m_path, SHOW_NO_ACTIVATE, {}, {}, {});
    return {};
}

// Gives bare attributes: the caller writes "<table " before them and ">" after them.
QString ReportTemplate::TableAttributes(const ReportStyle &style)
{
    return QStringLiteral("border='") + style.BorderWidth + QStringLiteral("' cellpadding='") + style.CellPadding
           + QStringLiteral("' cellspacing='") + style.CellSpacing + QStringLiteral("'");
}

// Leaves its paragraph and font open around the cell's text. The size goes in as the stored text,
// unlike the standard cell's, which is a number.
QString ReportTemplate::HeaderCellFont(const ReportStyle &style)
{
    return QStringLiteral("<p align='Center'><font color='") + style.HcellTextHEX + QStringLiteral("' size='")
           + style.HeaderFontSize + QStringLiteral("' face='") + style.HeaderFontName + QStringLiteral("'>");
}

QString ReportTemplate::StandardCellFont(const ReportStyle &style)
{
    return QStringLiteral("<p align='Center'><font color='") + style.ScellTextHEX + QStringLiteral("' size='")
           + QString::number(style.StandardFontSize) + QStringLiteral("' face='") + style.StandardFontName
           + QStringLiteral("'>");
}

// Works in a single pass, so the "&" of an entity it has just written is not escaped again. Text
// that is already escaped does change: "&lt;" becomes "&amp;lt;", so apply it once. The single
// quote is covered because the attributes here are written in single quotes.
QString ReportTemplate::htmlEscape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c; break;
        }
    }
    return out;
}
