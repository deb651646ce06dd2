/*
 * Builds the About dialog and starts the system information program that the settings name. The
 * constructor creates the widgets, lays them out and connects the two buttons; the terms come from
 * agreementText(), which joins the AGREEMENT entries. StartSysInfo() reads the program through
 * GetKeyValue() and launches it through the shell service, and whatever stops it on the way ends
 * in the same message. The dialog keeps a reference to the services, which must therefore outlive
 * it.
 */
#include "app/aboutbox.h"

#include "app/versionmarker.h"
#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shellservice.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const QString PROGRAM_TITLE = QStringLiteral("Tarnwick");
const QString UNAVAILABLE = QStringLiteral("System Information Is Unavailable At This Time");

// One entry is one line of the text. Neighbouring literals without a comma between them join into
// one entry, so a long paragraph stays whole and the text box wraps it; a comma dropped between
// entries would run two paragraphs together. Entries are read as Latin-1, so other characters
// would come out wrong.
const char *const AGREEMENT[] = {
    "Terms of use",
    "",
    "Tarnwick is licensed to you, not sold. You may install it on the computers you use and run it for your own "
    "sites and for the sites of your clients.",
    "",
    "The search-engine data that Tarnwick downloads describes how each engine takes and shows pages. Engines change "
    "their rules without notice: check an engine's own pages before you rely on them.",
    "",
    "Submit and analyse only pages that you own or are allowed to promote, and respect each engine's terms of "
    "service and limits on automated requests.",
    "",
    "Tarnwick is provided \"as is\", without warranty of any kind. The makers are not liable for any loss or damage "
    "that comes from its use, including lost data, lost rankings or lost business.",
    "",
    "Reports that Tarnwick writes are yours to use as you wish.",
};

} // namespace

AboutBox::AboutBox(Services &services, QWidget *parent)
    : QDialog(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + PROGRAM_TITLE);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Picture1"));
    const QPixmap logo(services.paths.resourceFile(QStringLiteral("logo.png")));
    // Without a readable logo the label stays empty and the dialog still opens. The picture is
    // fitted into 72 by 72 with its proportions kept: one of 144 by 72 becomes 72 by 36.
    if (!logo.isNull())
        m_picture->setPixmap(logo.scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_title = new QLabel(PROGRAM_TITLE, this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = m_title->font();
    // Relative to the label's own font, so the title follows the user's font size: 10 points
    // become 18.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_version = new QLabel(VersionMarker::versionLabel(), this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_description = new QLabel(QStringLiteral("The most comprehensive, powerful and usefull set of site management "
                                              "tools available to the webmaster in a single integrated package."),
                               this);
    m_description->setObjectName(QStringLiteral("lblDescription"));
    m_description->setWordWrap(true);

    m_agreement = new QPlainTextEdit(this);
    m_agreement->setObjectName(QStringLiteral("Text1"));
    m_agreement->setReadOnly(true);
    m_agreement->setAccessibleName(QStringLiteral("Terms of use"));
    m_agreement->setPlainText(agreementText());

    // Created before the System Info button, so Tab reaches OK first although the layout puts it
    // on the right.
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    m_sysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    m_sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));

    auto *texts = new QVBoxLayout;
    texts->addWidget(m_title);
    texts->addWidget(m_version);
    texts->addSpacing(6);
    texts->addWidget(m_description);
    auto *top = new QHBoxLayout;
    top->addWidget(m_picture);
    top->addSpacing(12);
    // The stretch factor gives spare width to the texts, and the one on the agreement below gives
    // it spare height, so the picture and buttons keep their places when the dialog is resized.
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_sysInfo);
    buttons->addWidget(m_ok);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_agreement, 1);
    layout->addLayout(buttons);
    resize(520, 440);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::close);
    connect(m_sysInfo, &QPushButton::clicked, this, &AboutBox::StartSysInfo);
}

QString AboutBox::agreementText()
{
    QStringList lines;
    for (const char *line : AGREEMENT)
        lines.append(QString::fromLatin1(line));
    return lines.join(u'\n');
}

bool AboutBox::GetKeyValue(RegRoot root, const QString &keyPath, const QString &valueName, QString &value) const
{
    const QString text = m_services.registry.GetRegString(root, keyPath, valueName);
    // A missing value and an empty one are treated alike. The length is counted in bytes of the
    // local 8-bit encoding, not in characters, and the extra 1 means that text of exactly
    // ValueBufferBytes bytes is already refused.
    if (text.isEmpty() || text.toLocal8Bit().size() + 1 > ValueBufferBytes) {
        // Cleared so that a caller never sees an earlier value after a false result.
        value.clear();
        return false;
    }
    value = text;
    return true;
}

void AboutBox::StartSysInfo()
{
    QString program;
    if (GetKeyValue(RegRoot::CurrentUser, SettingsKey, SysInfoValue, program)) {
        // A bare name is looked for on the search path, as a shell would.
        QFileInfo file(program);
        // A relative path with a slash skips the search and is resolved against the current
        // directory. When the search finds nothing, the file name becomes empty and the isFile()
        // test below fails.
        if (!file.isAbsolute() && !program.contains(u'/'))
            file.setFile(QStandardPaths::findExecutable(program));
        // The whole setting is taken as the file name, so arguments written after it are not split
        // off. The program starts without arguments, in its own folder; if the start fails,
        // control falls through to the message.
        if (file.isFile() && file.isExecutable()
            && m_services.shell.startDetached(file.absoluteFilePath(), {}, file.absolutePath()))
            return;
    }
    m_services.dialogs.message(UNAVAILABLE, MsgButtons::Ok, MsgIcon::Information, PROGRAM_TITLE);
}
