#pragma once
// Fixtures of the persistence tests: serialized files written by SerializedFileWriter into a temporary
// folder (no checked-in binaries), a fresh process-wide registry per test, and captures of logged messages
// and console prints.
#include "../Serialization/SerializationTestSupport.h"
#include "Core/Log/LogHooks.h"
#include "Core/Object/ObjectStore.h"
#include "Persistence/PersistenceRegistry.h"
#include "PersistenceTestClasses.h"
#include "Serialization/SerializedFile/SerializedFileWriter.h"
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace ptest
{
using sertest::LogCapture;

// The writer's view of references: every object added to a fixture is written as (0, its path ID); Ref
// makes a placeholder instance ID that is written as any (file ID, path ID).
class FixtureMapping : public PersistentPointerRemapper
{
public:
    int32_t Ref(int32_t fileID, int64_t pathID)
    {
        int32_t id = m_NextPlaceholder;
        m_NextPlaceholder -= 2; // odd negative numbers: never a real instance ID
        m_Targets[id] = {fileID, pathID};
        return id;
    }
    void Bind(const Object& object, int32_t fileID, int64_t pathID)
    {
        m_Targets[object.GetInstanceID()] = {fileID, pathID};
    }

    int32_t FileAndPathIDToInstanceID(int32_t, int64_t) override { return 0; }
    void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        auto it = m_Targets.find(instanceID);
        fileID = it == m_Targets.end() ? 0 : it->second.first;
        pathID = it == m_Targets.end() ? 0 : it->second.second;
    }

private:
    std::map<int32_t, std::pair<int32_t, int64_t>> m_Targets;
    int32_t m_NextPlaceholder = -100001;
};

// One serialized file under construction. Objects are created at run time, filled by the test and written
// by Write; they are destroyed with the fixture.
class FixtureFile
{
public:
    explicit FixtureFile(SerializedFileWriterSettings settings = DefaultSettings()) : m_Writer(settings)
    {
        m_Writer.SetFileIDMapping(&m_Mapping);
    }
    ~FixtureFile()
    {
        for (Entry& e : m_Entries)
            DestroySingleObject(e.object);
    }
    FixtureFile(const FixtureFile&) = delete;
    FixtureFile& operator=(const FixtureFile&) = delete;

    static SerializedFileWriterSettings DefaultSettings()
    {
        SerializedFileWriterSettings settings;
        settings.typeTrees = false;
        return settings;
    }

    template <class T> T& Add(int64_t pathID, int16_t scriptTypeIndex = -1)
    {
        T* object = CreateObject<T>();
        m_Mapping.Bind(*object, 0, pathID);
        m_Entries.push_back({pathID, object, scriptTypeIndex});
        return *object;
    }
    // Bytes of a class that this process may not be able to produce.
    void AddRaw(int64_t pathID, int32_t classID, std::vector<uint8_t> bytes = std::vector<uint8_t>(4, 0))
    {
        m_Writer.AddObjectBytes(pathID, classID, std::move(bytes), nullptr);
    }
    void AddExternal(const std::string& path)
    {
        FileReference reference;
        reference.pathName = path;
        m_Writer.AddExternal(reference);
    }
    int16_t AddScriptType(int32_t fileIndex, int64_t localIdentifier)
    {
        return m_Writer.AddScriptType(fileIndex, localIdentifier);
    }
    // A placeholder ID for a PPtr field that is written as (fileID, pathID).
    int32_t Ref(int32_t fileID, int64_t pathID) { return m_Mapping.Ref(fileID, pathID); }

    bool Write(const std::string& path)
    {
        for (; m_Added < m_Entries.size(); ++m_Added)
        {
            const Entry& e = m_Entries[m_Added];
            if (!m_Writer.AddObject(e.pathID, *e.object, e.scriptTypeIndex))
                return false;
        }
        return m_Writer.WriteToFile(path);
    }

private:
    struct Entry
    {
        int64_t pathID;
        Object* object;
        int16_t scriptTypeIndex;
    };
    SerializedFileWriter m_Writer;
    FixtureMapping m_Mapping;
    std::vector<Entry> m_Entries;
    size_t m_Added = 0;
};

// Captures the text of ConsolePrint and other printed formats while alive (and keeps them off the console).
class PrintCapture
{
public:
    PrintCapture()
    {
        Texts().clear();
        m_Previous = GetLogPrintHook();
        SetLogPrintHook(&Hook);
    }
    ~PrintCapture() { SetLogPrintHook(m_Previous); }
    bool Contains(const std::string& text) const
    {
        for (const std::string& t : Texts())
            if (t.find(text) != std::string::npos)
                return true;
        return false;
    }
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }

private:
    static bool Hook(int32_t, const char* format, va_list args)
    {
        char buffer[2048];
        vsnprintf(buffer, sizeof(buffer), format, args);
        Texts().push_back(buffer);
        return false;
    }
    LogPrintHook m_Previous = nullptr;
};

class PersistenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestClasses();
        ClearLogs();
        char pattern[] = "/tmp/plorn-persistence-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        m_Registry = &CreatePersistenceRegistry();
    }
    void TearDown() override
    {
        DestroyFileObjects();
        DestroyPersistenceRegistry();
        PersistenceRegistry::SetScriptBindingFunction(nullptr);
        TextAsset::dereferenceWhileReading = false;
        TextAsset::dereferencedWhileReading = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(m_Dir, ignored);
    }

    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }
    PersistenceRegistry& Registry() { return *m_Registry; }

    // Every live object with a positive instance ID (loaded from a file).
    static std::vector<int32_t> LiveFileObjectIDs()
    {
        std::vector<int32_t> ids;
        GetObjectIDMap().ForEach(
            [&](int32_t id, Object*)
            {
                if (id > 0)
                    ids.push_back(id);
            });
        return ids;
    }
    static void DestroyFileObjects()
    {
        for (int32_t id : LiveFileObjectIDs())
            if (Object* o = FindLoadedObject(id))
                DestroySingleObject(o);
    }
    // The order of AwakeAfterLoad calls as instance IDs.
    static std::vector<int32_t> AwakeOrder()
    {
        std::vector<int32_t> ids;
        for (const AwakeRecord& r : AwakeLog())
            ids.push_back(r.instanceID);
        return ids;
    }
    static int AwakeCount(int32_t instanceID)
    {
        int n = 0;
        for (const AwakeRecord& r : AwakeLog())
            n += r.instanceID == instanceID;
        return n;
    }
    template <class T> static T* Loaded(int32_t instanceID)
    {
        Object* o = FindObjectByInstanceID(instanceID);
        return o && IsObjectDerivedFrom(o, T::kClassID) ? static_cast<T*>(o) : nullptr;
    }

    std::string m_Dir;
    PersistenceRegistry* m_Registry = nullptr;
};
} // namespace ptest
