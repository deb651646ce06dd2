/*
 * Edits a report style through a pending copy, m_pending, which the controls change as soon as
 * they are touched and which reaches the registry only through saveReportSettings. The constructor
 * builds the controls with the make... helpers, which tie each one to its member of ReportStyle,
 * and calls load() last to read the stored style and fill them. Filling a control runs the same
 * handlers as a user's edit, so the connections must be in place before load(). The colour and
 * file pickers share one CommonDialog with the caller, and what they leave in it is still there
 * for the next use. The services and that CommonDialog are held by reference and must outlive the
 * dialog.
 */
#include "app/reportconfigdialog.h"

#include "frame/reporttemplate.h"
#include "platform/dialogservice.h"
#include "platform/registry.h"
#include "platform/services.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

// The notice is kept with CR LF line ends, as the reports write it; the
// text box works with LF.
QString toBoxText(const QString &stored)
{
    QString text = stored;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// Line ends are first brought down to LF so that a CR LF already in the text does not become CR CR
// LF. For example, "a\r\nb\nc" turns into "a\nb\nc" and then into "a\r\nb\r\nc".
QString fromBoxText(const QString &boxText)
{
    QString text = boxText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\n', QLatin1String("\r\n"));
    return text;
}

// The buddy turns the letter after "&" in the text into a shortcut that moves the focus to the
// field, so the field has to be created before its label.
QLabel *labelFor(QWidget *field, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(field);
    return label;
}

} // namespace

ReportConfigDialog::ReportConfigDialog(Services &services, CommonDialog &commonDialog, QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_commonDialog(commonDialog)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Report Configuration"));
    setModal(true);

    auto *intro = new QLabel(QStringLiteral("You can configure all the Tarnwick reports using this window. Make your "
                                            "color selections by clicking each color box. Press OK when finished"),
                             this);
    intro->setWordWrap(true);

    // <BODY>
    auto *body = new QGroupBox(QStringLiteral("<BODY>"), this);
    auto *bodyGrid = new QGridLayout(body);
    // A colour is kept twice in the style, as a hex text and as a decimal number. Each row pairs
    // the two members that belong to one swatch, and both must name the same colour. The meaning
    // carries the "&" for the label's shortcut, which makeSwatch strips for the accessible name.
    const struct
    {
        const char *name;
        QString ReportStyle::*hex;
        QString ReportStyle::*dec;
        const char *meaning;
    } bodySwatches[] = {
        {"Picture1", &ReportStyle::BodyBackgroundHEX, &ReportStyle::BodyBackgroundDEC, "&Background"},
        {"Picture2", &ReportStyle::BodyTextHEX, &ReportStyle::BodyTextDEC, "&Text"},
        {"Picture3", &ReportStyle::LinkHEX, &ReportStyle::LinkDEC, "&Link"},
        {"Picture4", &ReportStyle::VlinkHEX, &ReportStyle::VlinkDEC, "&Visited Link"},
        {"Picture5", &ReportStyle::AlinkHEX, &ReportStyle::AlinkDEC, "Acti&ve Link"},
    };
    int row = 0;
    for (const auto &s : bodySwatches) {
        QPushButton *swatch = makeSwatch(s.name, s.hex, s.dec, latin(s.meaning));
        bodyGrid->addWidget(labelFor(swatch, latin(s.meaning), body), row, 0);
        bodyGrid->addWidget(swatch, row, 1);
        ++row;
    }
    // The handler inside makeFontBox recognises its box by comparing it with this member, so the
    // result must be assigned before the box's text changes for the first time in load().
    m_bodyFont = makeFontBox("Combo3", QStringLiteral("Body font"));
    bodyGrid->addWidget(labelFor(m_bodyFont, QStringLiteral("&Font"), body), row, 0);
    bodyGrid->addWidget(m_bodyFont, row, 1);
    ++row;
    // makeSizeBox sets m_bodySize through its reference parameter and returns the holder of box
    // and arrows. The label below needs the inner box, so it can only be made after this call.
    QWidget *bodySize = makeSizeBox(m_bodySize, "Text3", "UpDown3", QStringLiteral("Body font size"));
    bodyGrid->addWidget(labelFor(m_bodySize, QStringLiteral("Si&ze"), body), row, 0);
    bodyGrid->addWidget(bodySize, row, 1);
    // Five swatches, the font and the size fill rows 0 to 6, so row is 6 here and the empty row 7
    // takes the spare height. This keeps the controls together at the top.
    bodyGrid->setRowStretch(row + 1, 1);

    // <TABLE>
    auto *table = new QGroupBox(QStringLiteral("<TABLE>"), this);
    auto *tableLayout = new QVBoxLayout(table);
    auto *numbers = new QGridLayout;
    // The last argument is the text put back after a bad entry. It must itself be a number that
    // toInt16 accepts, since checkNumber runs again on it.
    m_borderWidth = makeNumberField("Text1", &ReportStyle::BorderWidth, "0");
    m_cellPadding = makeNumberField("Text4", &ReportStyle::CellPadding, "2");
    m_cellSpacing = makeNumberField("Text7", &ReportStyle::CellSpacing, "2");
    numbers->addWidget(labelFor(m_borderWidth, QStringLiteral("Bor&der Width"), table), 0, 0);
    numbers->addWidget(m_borderWidth, 0, 1);
    numbers->addWidget(labelFor(m_cellPadding, QStringLiteral("Cell &Padding"), table), 1, 0);
    numbers->addWidget(m_cellPadding, 1, 1);
    numbers->addWidget(labelFor(m_cellSpacing, QStringLiteral("Cell &Spacing"), table), 2, 0);
    numbers->addWidget(m_cellSpacing, 2, 1);
    tableLayout->addLayout(numbers);

    // Builds one group of cell settings, used for the header and the standard cells. The font and
    // size boxes are handed back through the reference parameters, so the caller's members are set
    // when it returns. The member pointers share one type, so a swapped hex and decimal argument
    // would compile and show or store the wrong value. The swatches and font box are created as
    // children of the dialog and move to the group when they are added to its grid.
    auto makeCells = [this, table](const QString &caption, const char *background, QString ReportStyle::*bgHex,
                                   QString ReportStyle::*bgDec, const char *text, QString ReportStyle::*textHex,
                                   QString ReportStyle::*textDec, const char *font, QComboBox *&fontBox,
                                   const char *size, const char *upDown, QLineEdit *&sizeBox) {
        auto *cells = new QGroupBox(caption, table);
        auto *grid = new QGridLayout(cells);
        QPushButton *bg = makeSwatch(background, bgHex, bgDec, caption + QStringLiteral(" background"));
        QPushButton *fg = makeSwatch(text, textHex, textDec, caption + QStringLiteral(" text"));
        grid->addWidget(new QLabel(QStringLiteral("Background"), cells), 0, 0);
        grid->addWidget(bg, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Text"), cells), 1, 0);
        grid->addWidget(fg, 1, 1);
        fontBox = makeFontBox(font, caption + QStringLiteral(" font"));
        grid->addWidget(labelFor(fontBox, QStringLiteral("Font"), cells), 2, 0);
        grid->addWidget(fontBox, 2, 1);
        QWidget *sizeWidget = makeSizeBox(sizeBox, size, upDown, caption + QStringLiteral(" font size"));
        grid->addWidget(labelFor(sizeBox, QStringLiteral("Size"), cells), 3, 0);
        grid->addWidget(sizeWidget, 3, 1);
        return cells;
    };
    auto *cellRow = new QHBoxLayout;
    cellRow->addWidget(makeCells(QStringLiteral("Header Cells"), "Picture10", &ReportStyle::HcellBackgroundHEX,
                                 &ReportStyle::HcellBackgroundDEC, "Picture9", &ReportStyle::HcellTextHEX,
                                 &ReportStyle::HcellTextDEC, "Combo2", m_headerFont, "Text2", "UpDown2",
                                 m_headerSize));
    cellRow->addWidget(makeCells(QStringLiteral("Standard Cells"), "Picture11", &ReportStyle::ScellBackgroundHEX,
                                 &ReportStyle::ScellBackgroundDEC, "Picture12", &ReportStyle::ScellTextHEX,
                                 &ReportStyle::ScellTextDEC, "Combo1", m_standardFont, "Text6", "UpDown1",
                                 m_standardSize));
    tableLayout->addLayout(cellRow);

    // Other Settings
    auto *other = new QGroupBox(QStringLiteral("Other Settings"), this);
    auto *otherGrid = new QGridLayout(other);
    auto *selectLarge = new QPushButton(QStringLiteral("Select Large Image"), other);
    selectLarge->setObjectName(QStringLiteral("selImgs"));
    auto *selectSmall = new QPushButton(QStringLiteral("Select Small Image"), other);
    selectSmall->setObjectName(QStringLiteral("smallImgs"));
    m_useLarge = makeFlagBox("Check9", "Use Large Image", &ReportStyle::UseLargePic);
    m_useSmall = makeFlagBox("Check10", "Use Small Image", &ReportStyle::UseSmallPic);
    m_showDate = makeFlagBox("Check1", "Show date on report?", &ReportStyle::showDate);
    m_showTime = makeFlagBox("Check2", "Show time on report?", &ReportStyle::showTime);
    m_copyright = new QPlainTextEdit(other);
    m_copyright->setObjectName(QStringLiteral("Text5"));
    // Tab leaves the notice box for the next control instead of typing a tab character into the
    // notice.
    m_copyright->setTabChangesFocus(true);
    m_copyrightSymbol = new QPushButton(other);
    m_copyrightSymbol->setObjectName(QStringLiteral("Command7"));
    m_copyrightSymbol->setToolTip(QStringLiteral("Insert Copyright "));
    m_copyrightSymbol->setAccessibleName(QStringLiteral("Insert Copyright symbol"));
    m_copyrightSymbol->setFixedWidth(40);
    otherGrid->addWidget(selectLarge, 0, 0);
    otherGrid->addWidget(m_useLarge, 0, 1);
    otherGrid->addWidget(selectSmall, 1, 0);
    otherGrid->addWidget(m_useSmall, 1, 1);
    otherGrid->addWidget(m_showDate, 2, 0);
    otherGrid->addWidget(m_showTime, 2, 1);
    auto *noticeLabel = labelFor(m_copyright, QStringLiteral("Default Copyright &Notice"), other);
    otherGrid->addWidget(noticeLabel, 3, 0);
    otherGrid->addWidget(m_copyrightSymbol, 3, 1, Qt::AlignRight);
    otherGrid->addWidget(m_copyright, 4, 0, 1, 2);

    // Buttons
    auto *sample = new QPushButton(QStringLiteral("Show Sample"), this);
    sample->setObjectName(QStringLiteral("Command1"));
    sample->setToolTip(QStringLiteral("Launch sample in browser window."));
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("Command5"));
    ok->setDefault(true);
    auto *apply = new QPushButton(QStringLiteral("&Apply"), this);
    apply->setObjectName(QStringLiteral("Command4"));
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("Command6"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(sample);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);

    auto *columns = new QHBoxLayout;
    columns->addWidget(body);
    columns->addWidget(table, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(columns);
    layout->addWidget(other);
    layout->addLayout(buttons);

    connect(selectLarge, &QPushButton::clicked, this, [this] { choosePicture(true); });
    connect(selectSmall, &QPushButton::clicked, this, [this] { choosePicture(false); });
    // This also runs when load() fills the box, so the pending notice then has CR LF line ends
    // even if the stored one held bare LF.
    connect(m_copyright, &QPlainTextEdit::textChanged, this,
            [this] { m_pending.Copyright = fromBoxText(m_copyright->toPlainText()); });
    connect(m_copyrightSymbol, &QPushButton::clicked, this, &ReportConfigDialog::insertCopyrightSymbol);
    connect(sample, &QPushButton::clicked, this, &ReportConfigDialog::showSample);
    // OK saves first and then closes, while Apply calls the same save and leaves the dialog open
    // for further edits.
    connect(ok, &QPushButton::clicked, this, [this] {
        saveReportSettings();
        accept();
    });
    connect(apply, &QPushButton::clicked, this, &ReportConfigDialog::saveReportSettings);
    // Only the Cancel button shows this message. Escape and the close box go straight to reject()
    // without it.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_services.dialogs.message(QStringLiteral("No changes have been made."), MsgButtons::Ok, MsgIcon::Information);
        reject();
    });

    // This must stay the last step: it sets every control made above and relies on their handlers.
    load();
}

// Creates a colour button and records it in m_swatches, where load() finds it again by its hex
// member. The button has no colour until showSwatch runs for it.
QPushButton *ReportConfigDialog::makeSwatch(const char *name, QString ReportStyle::*hex, QString ReportStyle::*dec,
                                            const QString &meaning)
{
    auto *button = new QPushButton(this);
    button->setObjectName(latin(name));
    button->setFixedSize(40, 20);
    // remove() changes the string in place, so it works on a copy. "Acti&ve Link" becomes "Active
    // Link colour".
    QString accessible = meaning;
    button->setAccessibleName(accessible.remove(u'&') + QStringLiteral(" colour"));
    const Swatch swatch{button, hex, dec};
    m_swatches.append(swatch);
    // The handler keeps its own copy of the swatch, so it does not depend on the list, whose
    // elements may move as more are appended.
    connect(button, &QPushButton::clicked, this, [this, swatch] { chooseColour(swatch); });
    return button;
}

// The field is checked on every change of its text, keystroke by keystroke and also when load()
// sets it, not just when the user leaves it.
QLineEdit *ReportConfigDialog::makeNumberField(const char *name, QString ReportStyle::*value, const char *resetText)
{
    auto *box = new QLineEdit(this);
    box->setObjectName(latin(name));
    box->setMaximumWidth(60);
    const NumberField field{box, value, latin(resetText)};
    m_numberFields.append(field);
    connect(box, &QLineEdit::textChanged, this, [this, field] { checkNumber(field); });
    return box;
}

// Builds a size box with two small arrow buttons beside it. The box is read-only, so after loading
// its value changes only through the arrows, and stepSize keeps the steps in range. Setting the
// text is enough to store it, because textChanged leads to storeSize.
QWidget *ReportConfigDialog::makeSizeBox(QLineEdit *&box, const char *boxName, const char *upDownName,
                                         const QString &meaning)
{
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    box = new QLineEdit(holder);
    box->setObjectName(latin(boxName));
    box->setReadOnly(true);
    box->setMaximumWidth(40);
    box->setAccessibleName(meaning);

    auto *upDown = new QWidget(holder);
    upDown->setObjectName(latin(upDownName));
    auto *arrows = new QVBoxLayout(upDown);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    auto *up = new QToolButton(upDown);
    up->setObjectName(QStringLiteral("up"));
    up->setArrowType(Qt::UpArrow);
    up->setAccessibleName(meaning + QStringLiteral(" up"));
    up->setFixedSize(16, 11);
    auto *down = new QToolButton(upDown);
    down->setObjectName(QStringLiteral("down"));
    down->setArrowType(Qt::DownArrow);
    down->setAccessibleName(meaning + QStringLiteral(" down"));
    down->setFixedSize(16, 11);
    arrows->addWidget(up);
    arrows->addWidget(down);
    row->addWidget(box);
    row->addWidget(upDown);
    row->addStretch();

    // The handlers pass on the box's own pointer, which storeSize compares with the members. The
    // caller's member was already set through the reference above, so the comparison works from
    // the first change on.
    QLineEdit *sizeBox = box;
    connect(up, &QToolButton::clicked, this, [this, sizeBox] { stepSize(sizeBox, 1); });
    connect(down, &QToolButton::clicked, this, [this, sizeBox] { stepSize(sizeBox, -1); });
    connect(box, &QLineEdit::textChanged, this, [this, sizeBox] { storeSize(sizeBox); });
    return holder;
}

// Makes an editable list of the installed font families. A name that is not installed can be typed
// or loaded too, and NoInsert keeps it from being added to the list when Enter is pressed.
QComboBox *ReportConfigDialog::makeFontBox(const char *name, const QString &meaning)
{
    auto *box = new QComboBox(this);
    box->setObjectName(latin(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setAccessibleName(meaning);
    // Adding items to an empty box selects the first one and changes its text. The list is
    // therefore filled before the handler is connected, while the caller's member does not point
    // to this box yet.
    box->addItems(QFontDatabase::families());
    // Typed or chosen, the box's text is the face.
    connect(box, &QComboBox::editTextChanged, this, [this, box](const QString &text) {
        // The comparison is made when the text changes, not when the box is built. Any box that is
        // neither the body nor the header one counts as the standard cells' font, so another font
        // box would need its own branch.
        if (box == m_bodyFont)
            m_pending.bodyFontName = text;
        else if (box == m_headerFont)
            m_pending.HeaderFontName = text;
        else
            m_pending.StandardFontName = text;
    });
    return box;
}

// Ties a check box to a flag kept as the text "1" or "0". The text is written only when the box
// really changes: a stored value other than 1 leaves the clear box as it is, and the pending text
// stays as it was read.
QCheckBox *ReportConfigDialog::makeFlagBox(const char *name, const char *caption, QString ReportStyle::*flag)
{
    auto *box = new QCheckBox(latin(caption), this);
    box->setObjectName(latin(name));
    connect(box, &QCheckBox::toggled, this,
            [this, flag](bool on) { m_pending.*flag = on ? QStringLiteral("1") : QStringLiteral("0"); });
    return box;
}

// Reads the stored style into the pending copy and shows it in the controls. It runs once, from
// the constructor.
void ReportConfigDialog::load()
{
    m_pending = ReportStyle::read(m_services);
    // Filling the controls below writes to m_pending through their handlers, for example when a
    // bad number is replaced by its reset text. The values are therefore taken from a copy that
    // stays as it was read.
    const ReportStyle s = m_pending;

    // Finds the swatch by comparing member pointers, so the order in which the swatches were made
    // does not matter. A member without a swatch is passed over silently.
    auto swatchOf = [this](QString ReportStyle::*hex) {
        for (const Swatch &swatch : std::as_const(m_swatches)) {
            if (swatch.hex == hex)
                showSwatch(swatch);
        }
    };
    swatchOf(&ReportStyle::BodyTextHEX);
    swatchOf(&ReportStyle::BodyBackgroundHEX);
    swatchOf(&ReportStyle::AlinkHEX);
    swatchOf(&ReportStyle::LinkHEX);
    swatchOf(&ReportStyle::VlinkHEX);
    // A stored text that is not a number brings up the message of checkNumber here, before the
    // dialog is shown, and is replaced by the field's reset text in the pending copy.
    m_borderWidth->setText(s.BorderWidth);
    m_cellSpacing->setText(s.CellSpacing);
    m_cellPadding->setText(s.CellPadding);
    swatchOf(&ReportStyle::HcellBackgroundHEX);
    swatchOf(&ReportStyle::HcellTextHEX);
    swatchOf(&ReportStyle::ScellBackgroundHEX);
    swatchOf(&ReportStyle::ScellTextHEX);
    m_bodyFont->setEditText(s.bodyFontName);
    m_bodySize->setText(s.bodyFontSize);
    m_headerFont->setEditText(s.HeaderFontName);
    m_headerSize->setText(s.HeaderFontSize);
    m_standardFont->setEditText(s.StandardFontName);
    // The standard size is a number in the style, while the body and header sizes are texts, hence
    // the conversion here and the way back in storeSize.
    m_standardSize->setText(QString::number(s.StandardFontSize));
    m_copyright->setPlainText(toBoxText(s.Copyright));
    // The flag texts are parsed before the comparison. A text that gives no number does not equal
    // 1, so the box stays clear.
    m_showDate->setChecked(ReportStyle::toInt16(s.showDate) == 1);
    m_showTime->setChecked(ReportStyle::toInt16(s.showTime) == 1);
    m_useLarge->setChecked(ReportStyle::toInt16(s.UseLargePic) == 1);
    m_useSmall->setChecked(ReportStyle::toInt16(s.UseSmallPic) == 1);

    m_copyrightSymbol->setText(QStringLiteral("\u00A9"));
    // This adds to the tool tip set in the constructor, so a second run of load() would append the
    // ending twice.
    m_copyrightSymbol->setToolTip(m_copyrightSymbol->toolTip() + QStringLiteral("(\u00A9) symbol"));

    // Takes off one level of override cursor. If several were set, the one below it shows again.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Paints the button from the decimal member and takes its tool tip from the hex member, so both
// must be up to date before the call. A decimal text that is not a number counts as 0.
void ReportConfigDialog::showSwatch(const Swatch &swatch)
{
    const int number = (m_pending.*swatch.dec).toInt();
    const QColor colour = ReportStyle::colourFromNumber(number);
    // The colour is also kept as a property of the button, where it can be read without parsing
    // the style sheet.
    swatch.button->setProperty("colour", colour);
    swatch.button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid black; }")
                                     .arg(colour.name()));
    swatch.button->setToolTip(m_pending.*swatch.hex);
}

// Lets the user pick a colour and stores it in both forms. The title of the shared dialog is set
// aside during the call and put back afterwards.
void ReportConfigDialog::chooseColour(const Swatch &swatch)
{
    // The colour dialog opens on the colour it gave last and has no title
    // of its own: the file dialogs' title is not its.
    const QString title = m_commonDialog.dialogTitle;
    m_commonDialog.dialogTitle.clear();
    m_services.dialogs.showColor(m_commonDialog);
    m_commonDialog.dialogTitle = title;
    // Cancel leaves the colour the dialog opened on, and that is taken.
    const int number = m_commonDialog.color;
    // Both texts are made from the same number, which keeps the pair in step for showSwatch and
    // for saving.
    m_pending.*swatch.hex = ReportStyle::ColourToHtml(number);
    m_pending.*swatch.dec = QString::number(number);
    showSwatch(swatch);
}

// Stores the text of a number field if toInt16 can read it, and otherwise reports it and puts the
// reset text back. The test is whether there is a number at all, not its value, so "0" is
// accepted.
void ReportConfigDialog::checkNumber(const NumberField &field)
{
    const QString text = field.box->text();
    if (ReportStyle::toInt16(text)) {
        m_pending.*field.value = text;
        return;
    }
    m_services.dialogs.message(QStringLiteral("You must enter a valid number in this field."), MsgButtons::Ok,
                               MsgIcon::Critical);
    field.box->setText(field.resetText); // stores it, through this same check
    // Selects the first character, which is the whole reset text "0" or "2", so the next digit
    // typed replaces it.
    field.box->setSelection(0, 1);
}

// Moves a size by one within 1 to 7: from "6" up gives 7, while up from "7" and down from "1" do
// nothing. A text that is not a number counts as 0, so up gives 1 and down has no effect. A loaded
// size outside the range can only be stepped towards it, as from 9 to 8.
void ReportConfigDialog::stepSize(QLineEdit *box, int step)
{
    const int size = ReportStyle::toInt16(box->text()).value_or(0);
    if ((step < 0 && size > 1) || (step > 0 && size < 7))
        box->setText(QString::number(size + step));
}

// Chooses the style member by comparing the box with the known ones. Anything else is taken as the
// standard size, which is stored as a number, with 0 for a text that cannot be read.
void ReportConfigDialog::storeSize(QLineEdit *box)
{
    if (box == m_bodySize)
        m_pending.bodyFontSize = box->text();
    else if (box == m_headerSize)
        m_pending.HeaderFontSize = box->text();
    else
        m_pending.StandardFontSize = ReportStyle::toInt16(box->text()).value_or(0);
}

// Picks the file for the large or the small picture. path refers straight into the pending copy,
// so the assignment at the end is what stores the choice. The box for using the picture is not
// ticked by it.
void ReportConfigDialog::choosePicture(bool large)
{
    QString &path = large ? m_pending.LargePicture : m_pending.SmallPicture;
    m_commonDialog.fileName = path;
    // The title and the filter stay in the shared dialog afterwards, which is why chooseColour has
    // to blank the title for its own call.
    m_commonDialog.dialogTitle = large ? QStringLiteral("Choose a large image for your reports")
                                       : QStringLiteral("Choose a small image for your reports");
    m_commonDialog.filter = QStringLiteral("Image files (*.gif; *.jpg; *.png)|*.gif; *.jpg; *.png|All files (*.*)|*.*");
    // Cancel leaves the preset name, so the path stays as it was.
    m_services.dialogs.showOpen(m_commonDialog);
    path = m_commonDialog.fileName;
}

// Adds the symbol at the end of the notice, wherever the cursor was. The insertion fires
// textChanged, which updates the pending notice.
void ReportConfigDialog::insertCopyrightSymbol()
{
    QTextCursor cursor = m_copyright->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\u00A9"));
    // textCursor() gives a copy, so it has to be set back for the visible cursor to move behind
    // the new symbol.
    m_copyright->setTextCursor(cursor);
    m_copyright->setFocus();
}

// The sample is made from the pending copy, so it shows edits that have not been saved, and
// nothing is written to the registry here. A failure is reported and the dialog stays open.
void ReportConfigDialog::showSample()
{
    const ReportError e = ReportTemplate::WriteSampleReport(m_services, m_pending);
    if (e)
        m_services.dialogs.message(QStringLiteral("The sample report could not be written: ") + e.description
                                       + QStringLiteral("."),
                                   MsgButtons::Ok, MsgIcon::Exclamation);
}

// Shared by OK and Apply. The wait cursor is set and restored as a pair, so a cursor set earlier
// by someone else comes back afterwards. The pending copy is kept, and later edits build on it.
void ReportConfigDialog::saveReportSettings()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_pending.save(m_services.registry);
    QApplication::restoreOverrideCursor();
}
