#pragma once
// The list of script assets and assemblies of the build (the global manager of slot 5). Entry 0 of the
// assembly names is the engine assembly, entry 1 is reserved and never loaded, entries 2 and up are the
// game's assemblies. The script runtime host grows here.
#include "Core/Managers/ManagerSlots.h"
#include "Serialization/BaseObjects/GameManager.h"
#include <set>
#include <string>
#include <vector>

// Script assets are referenced here by persistent pointer only.
class MonoScript;
template <> inline const char* PPtrTypeString<MonoScript>()
{
    return "PPtr<MonoScript>";
}

class MonoManager : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(MonoManager, 116, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(MonoManager)
public:
    MonoManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}

    const std::set<PPtr<MonoScript>>& GetScripts() const { return m_Scripts; }
    const std::vector<std::string>& GetAssemblyNames() const { return m_AssemblyNames; }

    std::set<PPtr<MonoScript>> m_Scripts;
    std::vector<std::string> m_AssemblyNames;
};

inline MonoManager* GetMonoManager()
{
    return static_cast<MonoManager*>(GetGlobalManager(kMonoManagerSlot));
}
