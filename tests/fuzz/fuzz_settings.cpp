/*
 * Opens the input as a settings file, looks up fixed and listed names, then checks that a written
 * value survives.
 */
#include "platform/settingsstore.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SettingsStore store(FuzzInput::file(data, size, "registry.ini"));
    store.value(QStringLiteral("Software\\TRK\\Settings"), QStringLiteral("email"));
    for (const QString &name : store.valueNames(QStringLiteral("Network")))
        store.value(QStringLiteral("network"), name);
    // A value written and read back is the value, whatever the file held.
    const QString value = QString::fromUtf8("a\\b\r\nc=d\0e", 11);
    // A write that reports failure skips the check.
    if (store.setValue(QStringLiteral("Fuzz"), QStringLiteral("Key"), value)) {
        // A second store opens the same path, and the lookup must ignore case.
        SettingsStore again(store.filePath());
        if (again.value(QStringLiteral("fuzz"), QStringLiteral("key")) != value)
            __builtin_trap();
    }
    return 0;
}
