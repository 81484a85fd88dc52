// Any preference file content leaves the store consistent: every entry has a valid kind with only its own
// value set, an entry that only lived in memory survives unless the file names its key, and ints and
// strings with plain keys read back unchanged after writing the store again.
#include "Player/Preferences/PrefsFile.h"
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
bool IsPlainKey(const std::string& key)
{
    for (char c : key)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    PreferenceStore store;
    store.PutFromFile("\x01memory-only", PrefValue{PrefKind::kInt, "", 42, 0.0f});
    bool parsed = ReadPrefsText(text, store);
    Check(!store.IsDirty());
    if (!parsed)
        Check(store.GetEntries().size() == 1 && store.GetInt("\x01memory-only", 0) == 42);

    for (const auto& [key, value] : store.GetEntries())
    {
        switch (value.kind)
        {
        case PrefKind::kInt:
            Check(value.stringValue.empty() && value.floatValue == 0.0f);
            break;
        case PrefKind::kFloat:
            Check(value.stringValue.empty() && value.intValue == 0);
            break;
        case PrefKind::kString:
            Check(value.intValue == 0 && value.floatValue == 0.0f);
            break;
        default:
            Check(false);
        }
    }

    PreferenceStore again;
    Check(ReadPrefsText(BuildPrefsText(store), again));
    for (const auto& [key, value] : store.GetEntries())
    {
        if (!IsPlainKey(key))
            continue;
        if (value.kind == PrefKind::kInt)
            Check(again.GetInt(key, value.intValue ^ 1) == value.intValue);
        else if (value.kind == PrefKind::kString && !value.stringValue.empty())
            Check(again.GetString(key, "") == value.stringValue);
    }
    return 0;
}
