/*
 * Writes the fuzzer's bytes to a file, unpacks it twice as a zip archive into a nested target
 * folder, and traps if the parent folder then holds anything but that target. Both passes share
 * one archive object and one folder, so the second meets whatever the first left there. The parent
 * is removed before and after, so one input leaves nothing for the next.
 */
#include "ftp/ziparchive.h"
#include "platform/dialogservice.h"
#include "tests/fuzz/fuzzinput.h"

#include <QDirIterator>

namespace {

// Answers every question no, so nothing is overwritten.
class NoDialogs final : public DialogService
{
public:
    MsgAnswer message(const QString &, MsgButtons, MsgIcon, const QString &) override { return MsgAnswer::No; }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override { return {}; }
    bool showSave(CommonDialog &) override { return false; }
    bool showOpen(CommonDialog &) override { return false; }
    bool showColor(CommonDialog &) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString archive = FuzzInput::file(data, size, "archive.zip");
    const QString root = FuzzInput::folder() + QStringLiteral("/tarnwick-fuzz-unzip-%1").arg(QCoreApplication::applicationPid());
    QDir(root).removeRecursively();
    const QString target = root + QStringLiteral("/target");
    QDir().mkpath(target);

    NoDialogs dialogs;
    ZipArchive zip(dialogs);
    zip.setThreadCount(1);
    zip.UnzipFiles(archive, target, false, false, true, true);
    zip.UnzipFiles(archive, target, false, true, false, true);
    // Nothing of an archive may land outside the folder it is extracted to.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // An entry named ../x would land beside target, directly in root, and be found here.
    while (it.hasNext()) {
        if (it.next() != target)
            __builtin_trap();
    }
    QDir(root).removeRecursively();
    return 0;
}
