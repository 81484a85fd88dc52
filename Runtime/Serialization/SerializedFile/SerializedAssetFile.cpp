/*
 * Opens a serialized asset file and reads objects out of it. Open and OpenFromSource read the
 * big-endian header, find the metadata (right after the header in newer formats, at the file's
 * tail in older ones) and pass it to ParseMetadata. ParseMetadata fills the type map, the object
 * table sorted by path ID, the script type references and the externals. Old formats then recover
 * script references from object bytes, and class ID fixups are applied. FindObject looks up
 * entries by hint or binary search, and ReadObject streams one object's bytes through a plain,
 * byte-swapping or converting visitor.
 */
#include "Serialization/SerializedFile/SerializedAssetFile.h"
#include "Core/Log/Log.h"
#include "Core/Object/ClassRegistry.h"
#include "Serialization/SerializedFile/MetadataCursor.h"
#include "Serialization/Streams/CachedReader.h"
#include "Serialization/Streams/FileBlockSource.h"
#include "Serialization/Visitors/BinaryReadVisitor.h"
#include "Serialization/Visitors/ConvertingReadVisitor.h"
#include "Serialization/Visitors/TypeTreeBuilder.h"
#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
// Set by SetScriptClassNameFunction; while null, ReportMismatch cannot name the script.
ScriptClassNameFunction gScriptClassName = nullptr;

// Decodes four bytes most-significant first whatever the host order; e.g. bytes 00 00 01 02 give
// 258.
uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
} // namespace

void SetScriptClassNameFunction(ScriptClassNameFunction function)
{
    gScriptClassName = function;
}

void SerializedAssetFile::Release()
{
    // fetch_sub returns the previous count, so only the call that takes it from 1 to 0 deletes;
    // acq_rel makes the other owners' earlier writes visible to the deleting thread.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Indices outside 0..2 are ignored; the pointer is only stored and is not deleted by this class.
void SerializedAssetFile::SetResourceStream(int index, CacheReaderBase* stream)
{
    if (index >= 0 && index < 3)
        m_ResourceStreams[index] = stream;
}

CacheReaderBase* SerializedAssetFile::GetResourceStream(int index) const
{
    return index >= 0 && index < 3 ? m_ResourceStreams[index] : nullptr;
}

// Records the reason for GetFailureReason and returns kOpenFailed, so callers can write return
// Fail(...).
int SerializedAssetFile::Fail(const char* reason)
{
    m_FailureReason = reason;
    return kOpenFailed;
}

// m_PathName is set before the source opens, so a failed open still has the path; OpenFromSource
// keeps it because it is no longer empty.
int SerializedAssetFile::Open(const std::string& path, size_t blockSize, MemoryLabel label, uint32_t options,
                              size_t startOffset, int64_t size)
{
    auto source = std::make_unique<FileBlockSource>();
    m_PathName = path;
    if (!source->Open(path, blockSize))
        return Fail("the file cannot be opened");
    return OpenFromSource(std::move(source), label, options, startOffset, size);
}

int SerializedAssetFile::OpenFromSource(std::unique_ptr<CacheReaderBase> source, MemoryLabel label, uint32_t options,
                                        size_t startOffset, int64_t size)
{
    m_Source = std::move(source);
    if (m_PathName.empty())
        m_PathName = m_Source->GetPathName();
    m_Label = label;
    m_Options = options | kSerializedFileOpenAlwaysSet;
    m_FailureReason.clear();
    size_t length = m_Source->GetFileLength();
    m_Start = std::min(startOffset, length);
    // The window [m_Start, m_End) is clamped to the source: with length 1000, startOffset 200 and
    // size 500 give 200..700, size 900 gives 200..1000, and startOffset 1500 gives an empty window
    // that fails the size check below.
    m_End = size < 0 ? length : std::min(length, m_Start + size_t(size));
    // Only a preset; it is replaced by the byte-order byte read from the file once the version
    // checks pass.
    m_Header.endianess = (m_Options & kSerializedFileBigEndianPreset) ? 1 : 0;

    if (m_End - m_Start < size_t(kHeaderSize))
        return Fail("the file holds fewer than 20 bytes");
    uint8_t header[kHeaderSize];
    {
        CachedReader reader;
        reader.InitRead(*m_Source, m_Start, kHeaderSize);
        reader.ReadDirect(header, kHeaderSize);
        reader.EndRead();
    }
    // The four header words are always big-endian, whatever byte order the metadata uses.
    m_Header.metadataSize = ReadBigEndian32(header);
    m_Header.fileSize = ReadBigEndian32(header + 4);
    m_Header.formatVersion = ReadBigEndian32(header + 8);
    m_Header.dataOffset = ReadBigEndian32(header + 12);
    uint32_t version = m_Header.formatVersion;
    if (m_Header.metadataSize == 0xFFFFFFFFu)
        return Fail("the metadata size is invalid");
    // A newer version returns the distinct kOpenNewerVersion code instead of kOpenFailed.
    if (version > uint32_t(kNewestSerializedFileVersion))
    {
        m_FailureReason = "the format version is newer than 17";
        return kOpenNewerVersion;
    }
    if (version < 2)
        return Fail("the format version is older than 2");

    uint64_t fileSize = m_Header.fileSize;
    uint64_t available = m_End - m_Start;
    size_t metadataStart = 0;
    size_t metadataSize = 0;
    uint64_t objectLimit = 0;
    // Newer layout: header, then metadata, then object data starting at dataOffset. The byte order
    // is the header byte after the four words, and objects may reach up to fileSize.
    if (version >= uint32_t(kFirstHeaderInFrontVersion))
    {
        if (fileSize > available || m_Header.dataOffset > fileSize || m_Header.metadataSize == 0)
            return Fail("the header's sizes do not fit the file");
        // The sum is taken in 64 bits, so a metadataSize near 2^32 cannot wrap past the check.
        if (uint64_t(kHeaderSize) + m_Header.metadataSize > fileSize)
            return Fail("the metadata does not fit the file");
        m_Header.endianess = header[16];
        metadataStart = kHeaderSize;
        metadataSize = m_Header.metadataSize;
        objectLimit = fileSize;
    }
    else
    {
        // Older layout: the metadata sits at the end and starts with the byte-order byte, and
        // objects must end before it. E.g. fileSize 1000 and metadataSize 100 put that byte at
        // 900, the metadata at 901..999 (99 bytes) and objectLimit at 900.
        m_Header.dataOffset = 0;
        if (m_Header.metadataSize == 0 || fileSize > available || m_Header.metadataSize > fileSize)
            return Fail("the header's sizes do not fit the file");
        size_t position = size_t(fileSize - m_Header.metadataSize);
        CachedReader reader;
        reader.InitRead(*m_Source, m_Start + position, 1);
        reader.Read(&m_Header.endianess, 1);
        reader.EndRead();
        metadataStart = position + 1;
        metadataSize = m_Header.metadataSize - 1;
        objectLimit = position;
    }
    // 0 means the file's words are read as they are, 1 means they are byte-swapped; any other
    // value fails.
    if (m_Header.endianess >= 2)
        return Fail("the byte order is invalid");

    // The whole metadata is copied into memory, so MetadataCursor can check every read against its
    // end.
    std::vector<uint8_t> metadata(metadataSize);
    {
        CachedReader reader;
        reader.InitRead(*m_Source, m_Start + metadataStart, metadataSize);
        reader.ReadDirect(metadata.data(), metadataSize);
        reader.EndRead();
        if (reader.HasFailed())
            return Fail("the metadata cannot be read");
    }
    // ParseMetadata sets a specific reason for some failures; the generic reason is used only when
    // it left none.
    if (!ParseMetadata(metadata.data(), metadata.size(), objectLimit))
    {
        if (m_FailureReason.empty())
            m_FailureReason = "the metadata is damaged";
        return kOpenFailed;
    }
    // Formats up to 10 have no script type table in the metadata, so the references are recovered
    // from the objects' bytes.
    if (version <= 10 && !ExtractScriptTypes())
        return Fail("the script references cannot be extracted");
    // Fixups run after script extraction because they read scriptTypeIndex.
    ApplyClassIDFixups();
    return kOpenSucceeded;
}

// Walks the metadata in a fixed order: engine version, platform, type-tree flag, types, objects,
// script types, externals. Which fields are present depends on the format version v. A short read
// sets the cursor's failure flag, and the flag is checked after each section, so a truncated
// buffer returns false.
bool SerializedAssetFile::ParseMetadata(const uint8_t* data, size_t size, uint64_t objectLimit)
{
    const int v = int(m_Header.formatVersion);
    const bool swap = m_Header.endianess != 0;
    MetadataCursor c(data, data + size, swap);

    if (v >= 7)
        m_EngineVersion = c.ReadString();
    if (v >= 8)
    {
        m_TargetPlatform = c.Read<int32_t>();
        if (c.Failed())
            return false;
        // From v8, a file built for a platform this build cannot load fails with a logged error.
        if (!IsCompatibleTargetPlatform(m_TargetPlatform))
        {
            ErrorString("The file can not be loaded because it was created for another build target that is not "
                        "compatible with this platform.\nPlease make sure to build AssetBundles using the build "
                        "target platform that it is used by.\nFile's Build target is: %d\n",
                        m_TargetPlatform);
            m_FailureReason = "the target platform is not compatible";
            return false;
        }
    }
    if (v >= 13)
        m_HasTypeTrees = c.Read<uint8_t>() != 0;

    // Types.
    size_t minimumTypeSize = v >= 17 ? 23 : (v >= 13 ? 20 : 4);
    // Lower bounds on one type entry, used only to reject counts the buffer cannot hold: 4 for the
    // class ID alone, 20 with the 16-byte hash, 23 with the stripped byte and the 2-byte script
    // index added.
    int32_t typeCount = c.ReadCount(minimumTypeSize);
    // Before v13 there is no flag byte: a file has type trees exactly when it lists any type.
    if (v < 13)
        m_HasTypeTrees = typeCount != 0;
    for (int32_t i = 0; i < typeCount && !c.Failed(); ++i)
    {
        int32_t classID = c.Read<int32_t>();
        int32_t key = classID;
        uint8_t stripped = 0;
        int16_t scriptTypeIndex = -1;
        if (v >= 17)
        {
            stripped = c.Read<uint8_t>();
            scriptTypeIndex = c.Read<int16_t>();
            // The comparison is unsigned, so negative class IDs are rejected too.
            if (uint32_t(classID) > 65535u)
            {
                ErrorString("Invalid serialized file version. File: \"%s\" uses new 32-bit ClassIDs and cannot be "
                            "loaded with this version anymore.",
                            m_PathName.c_str());
                m_FailureReason = "a class ID exceeds 65535";
                return false;
            }
            // From v17, types are keyed by their index in the table and objects refer to them by
            // that index. Older files key types by class ID, and v13–16 treat negative class IDs
            // as script types.
            key = i;
        }
        // A key that occurs twice is read into the same record: the later entry wins.
        SerializedType& type = m_Types[key];
        type.classID = classID;
        type.stripped = stripped;
        type.scriptTypeIndex = scriptTypeIndex;
        // Resets the fields a duplicate key would otherwise keep from the earlier entry;
        // equalsCurrent -1 means ReadObject has not compared layouts yet.
        type.tree.reset();
        type.equalsCurrent = -1;
        if (v >= 13)
        {
            // Only script types carry the 4-word script ID, and it comes before the 4-word type
            // hash.
            bool isScript = v >= 17 ? classID == kMonoBehaviourClassID : classID < 0;
            if (isScript)
                for (uint32_t& word : type.scriptID)
                    word = c.Read<uint32_t>();
            for (uint32_t& word : type.typeHash)
                word = c.Read<uint32_t>();
        }
        if (c.Failed())
            return false;
        if (v < 13 || m_HasTypeTrees)
        {
            type.tree = std::make_unique<TypeTree>();
            // Cursor() returns a reference, so ReadTypeTree advances the cursor past the tree in
            // place.
            if (!type.tree->ReadTypeTree(c.Cursor(), c.End(), v, swap))
            {
                m_FailureReason = "a type tree cannot be decoded";
                return false;
            }
        }
    }
    if (c.Failed())
        return false;
    // Versions 7 to 13 have a 4-byte field here that is read and discarded.
    if (v >= 7 && v <= 13)
        c.Read<int32_t>();

    // Objects.
    size_t entrySize = v <= 13 ? 20 : (v == 14 ? 24 : (v <= 16 ? 25 : 20));
    // Minimum entry sizes by version: 4-byte path ID, start, size and type key plus 4 bytes of
    // class fields give 20; v14 widens the path ID to 8 (24); v15–16 add the stripped byte (25);
    // v17 drops the class fields (8+4+4+4=20).
    int32_t objectCount = c.ReadCount(entrySize);
    // ReadCount returns 0 on failure, so the reserve is bounded by what the buffer can hold.
    m_Objects.reserve(size_t(objectCount));
    // In older layouts object starts are offsets from the file start; in newer ones they are
    // offsets from dataOffset.
    uint64_t dataOffset = v >= kFirstHeaderInFrontVersion ? m_Header.dataOffset : 0;
    for (int32_t i = 0; i < objectCount && !c.Failed(); ++i)
    {
        ObjectInfo info;
        if (v >= 14)
        {
            // From v14, each 64-bit path ID is aligned to 4 bytes from the start of the metadata.
            c.Align();
            info.pathID = c.Read<int64_t>();
        }
        else
            info.pathID = c.Read<int32_t>();
        uint32_t byteStart = c.Read<uint32_t>();
        info.byteSize = c.Read<uint32_t>();
        info.typeKey = c.Read<int32_t>();
        if (v <= 16)
        {
            info.classID = c.Read<uint16_t>();
            if (v <= 10)
                c.Read<uint16_t>();
            else
                info.scriptTypeIndex = c.Read<int16_t>();
            if (v >= 15)
                info.stripped = c.Read<uint8_t>();
        }
        else
        {
            // v17 objects take their class ID, script index and stripped flag from their type
            // entry; a key missing from m_Types fails the open.
            auto type = m_Types.find(info.typeKey);
            if (type == m_Types.end())
            {
                m_FailureReason = "an object names a type the file does not have";
                return false;
            }
            info.classID = uint16_t(type->second.classID);
            info.scriptTypeIndex = type->second.scriptTypeIndex;
            info.stripped = type->second.stripped;
        }
        if (c.Failed())
            return false;
        uint64_t start = dataOffset + byteStart;
        // The sum is 64-bit. E.g. with objectLimit 900, an object at 850 with 60 bytes ends at 910
        // and is rejected.
        if (start + info.byteSize > objectLimit)
        {
            m_FailureReason = "an object's bytes lie outside the file";
            return false;
        }
        // This fits in 32 bits because start stays below objectLimit, which is at most the 32-bit
        // file size.
        info.byteStart = uint32_t(start);
        m_Objects.push_back(info);
    }
    if (c.Failed())
        return false;
    // FindObject binary-searches this order. The check skips sorting tables that are already
    // ordered, and stable_sort keeps entries with the same path ID in file order.
    if (!std::is_sorted(m_Objects.begin(), m_Objects.end(),
                        [](const ObjectInfo& a, const ObjectInfo& b) { return a.pathID < b.pathID; }))
        std::stable_sort(m_Objects.begin(), m_Objects.end(),
                         [](const ObjectInfo& a, const ObjectInfo& b) { return a.pathID < b.pathID; });

    // Without type trees, objects can only be read with the current layouts. The engine version
    // must then equal the running one, or have a line break followed by exactly "2".
    // Builtin-resource files skip the check.
    if (!m_Objects.empty() && !m_HasTypeTrees && !(m_Options & kSerializedFileBuiltinResources))
    {
        const char* running = GetEngineVersionString();
        size_t lineBreak = m_EngineVersion.find('\n');
        bool accepted = m_EngineVersion == running ||
                        (lineBreak != std::string::npos && m_EngineVersion.compare(lineBreak + 1, std::string::npos, "2") == 0);
        if (!accepted)
        {
            std::string message = std::string("Invalid serialized file version. File: \"%s\". Expected version: ") +
                                  running + ". Actual version: %s.";
            ErrorString(message.c_str(), m_PathName.c_str(), m_EngineVersion.c_str());
            m_FailureReason = "the engine version differs and the file has no type trees";
            return false;
        }
    }

    // Script types.
    if (v >= 11)
    {
        // Each entry is a file index plus a local identifier; the identifier is 4 bytes before v14
        // and 8 bytes, aligned, from v14.
        int32_t count = c.ReadCount(v >= 14 ? 12 : 8);
        m_ScriptTypes.reserve(size_t(count));
        for (int32_t i = 0; i < count && !c.Failed(); ++i)
        {
            ScriptTypeReference reference;
            reference.fileIndex = c.Read<int32_t>();
            if (v >= 14)
            {
                c.Align();
                reference.localIdentifier = c.Read<int64_t>();
            }
            else
                reference.localIdentifier = c.Read<int32_t>();
            m_ScriptTypes.push_back(reference);
        }
        if (c.Failed())
            return false;
    }

    // Externals.
    size_t externalSize = (v >= 6 ? 1 : 0) + (v >= 5 ? 20 : 0) + 1;
    // Minimum external entry: one byte for the leading string's NUL from v6, a 16-byte GUID and
    // 4-byte type from v5, and the path string's NUL.
    int32_t externalCount = c.ReadCount(externalSize);
    m_Externals.reserve(size_t(externalCount));
    for (int32_t i = 0; i < externalCount && !c.Failed(); ++i)
    {
        FileReference reference;
        // The string before the GUID is read and discarded.
        if (v >= 6)
            c.ReadString();
        if (v >= 5)
        {
            for (uint32_t& word : reference.guid)
                word = c.Read<uint32_t>();
            reference.type = c.Read<int32_t>();
        }
        reference.pathName = c.ReadString();
        m_Externals.push_back(std::move(reference));
    }
    // A trailing string from v5 is read and discarded; ReadString never sets the failure flag.
    if (v >= 5)
        c.ReadString();
    return !c.Failed();
}

// Finds each script behaviour's m_Script field in its stored type tree by adding up the byte sizes
// of the root's children before it, honouring alignment flags. It reads the 8 bytes found there as
// a file index and a local identifier. Equal references share one m_ScriptTypes entry, and that
// entry's index goes into the object's scriptTypeIndex.
bool SerializedAssetFile::ExtractScriptTypes()
{
    for (ObjectInfo& info : m_Objects)
    {
        if (info.classID != kMonoBehaviourClassID)
            continue;
        auto type = m_Types.find(info.typeKey);
        int64_t offset = -1;
        if (type != m_Types.end() && type->second.tree)
        {
            const TypeTree& tree = *type->second.tree;
            int64_t position = 0;
            for (int child = tree.FirstChild(0); child >= 0; child = tree.NextSibling(child))
            {
                if (std::strcmp(tree.Name(child), "m_Script") == 0)
                {
                    offset = position;
                    break;
                }
                const TypeTreeNode& node = tree.Node(child);
                // A variable-size child before m_Script leaves the offset unknown, so offset stays
                // -1 and extraction fails.
                if (node.m_ByteSize < 0)
                    break;
                position += node.m_ByteSize;
                // E.g. children of size 4 and 1 (aligned) before m_Script: position 4, then 5
                // rounded to 8, so m_Script is at offset 8.
                if (node.m_MetaFlag & kAlignBytesFlag)
                    position = (position + 3) & ~int64_t(3);
            }
        }
        // The 8-byte reference must lie inside the object, and one failing object fails the whole
        // open.
        if (offset < 0 || uint64_t(offset) + 8 > info.byteSize)
        {
            ErrorString("Script extraction failure");
            return false;
        }
        CachedReader reader;
        reader.InitRead(*m_Source, m_Start + info.byteStart, info.byteSize);
        reader.Seek(m_Start + info.byteStart + size_t(offset));
        int32_t words[2] = {0, 0};
        reader.Read(words, 8);
        reader.EndRead();
        // The raw bytes are in the file's order, so each word is swapped on its own.
        if (m_Header.endianess)
        {
            SwapEndianBytes(words[0]);
            SwapEndianBytes(words[1]);
        }
        ScriptTypeReference reference{words[0], words[1]};
        auto found = std::find(m_ScriptTypes.begin(), m_ScriptTypes.end(), reference);
        if (found == m_ScriptTypes.end())
        {
            m_ScriptTypes.push_back(reference);
            found = m_ScriptTypes.end() - 1;
        }
        info.scriptTypeIndex = int16_t(found - m_ScriptTypes.begin());
    }
    return true;
}

// True when the object's script reference has the fixed local identifier and a 1-based fileIndex
// into m_Externals. That external must name the default resources file, either by path (compared
// case-insensitively) or by the fixed GUID. An index of 0 or out of range returns false.
bool SerializedAssetFile::IsBuiltinDefaultResourcesScript(const ObjectInfo& info) const
{
    if (info.scriptTypeIndex < 0 || size_t(info.scriptTypeIndex) >= m_ScriptTypes.size())
        return false;
    const ScriptTypeReference& script = m_ScriptTypes[size_t(info.scriptTypeIndex)];
    if (script.localIdentifier != 12000 || script.fileIndex <= 0 || size_t(script.fileIndex) > m_Externals.size())
        return false;
    const FileReference& external = m_Externals[size_t(script.fileIndex) - 1];
    static const uint32_t kDefaultResourcesGUID[4] = {0, 0, 14, 0};
    return strcasecmp(external.pathName.c_str(), "library/plorn default resources") == 0 ||
           std::memcmp(external.guid, kDefaultResourcesGUID, sizeof(kDefaultResourcesGUID)) == 0;
}

// Rewrites the four listed class IDs to their replacements. Script behaviours whose script lives
// in the default resources become class 218 with no script index.
void SerializedAssetFile::ApplyClassIDFixups()
{
    for (ObjectInfo& info : m_Objects)
    {
        switch (info.classID)
        {
        case 243: info.classID = 273; break;
        case 245: info.classID = 272; break;
        case 241: info.classID = 240; break;
        case 1012: info.classID = 1011; break;
        default: break;
        }
        if (info.classID == kMonoBehaviourClassID && IsBuiltinDefaultResourcesScript(info))
        {
            info.classID = 218;
            info.scriptTypeIndex = -1;
        }
    }
}

// Tries the hinted entry and the one after it first, which costs constant time when objects are
// requested in path-ID order; otherwise it binary-searches the sorted table. Each candidate is
// checked against pathID, so a hint overwritten by another thread only changes which path is
// taken, not the result.
const ObjectInfo* SerializedAssetFile::FindObject(int64_t pathID) const
{
    size_t hint = m_LookupHint.load(std::memory_order_relaxed);
    for (size_t candidate : {hint, hint + 1})
        if (candidate < m_Objects.size() && m_Objects[candidate].pathID == pathID)
        {
            m_LookupHint.store(candidate, std::memory_order_relaxed);
            return &m_Objects[candidate];
        }
    auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                               [](const ObjectInfo& info, int64_t id) { return info.pathID < id; });
    // With duplicate path IDs, lower_bound lands on the first of them.
    if (it == m_Objects.end() || it->pathID != pathID)
        return nullptr;
    m_LookupHint.store(size_t(it - m_Objects.begin()), std::memory_order_relaxed);
    return &*it;
}

bool SerializedAssetFile::GetObjectInfo(int64_t pathID, int32_t& classID, ScriptTypeReference* scriptType,
                                        MemoryLabel& label) const
{
    const ObjectInfo* info = FindObject(pathID);
    if (!info)
        return false;
    classID = info->classID;
    label = m_Label;
    if (scriptType)
    {
        // An out-of-range script index yields a default-constructed reference instead of failing
        // the call.
        if (info->scriptTypeIndex >= 0 && size_t(info->scriptTypeIndex) < m_ScriptTypes.size())
            *scriptType = m_ScriptTypes[size_t(info->scriptTypeIndex)];
        else
            *scriptType = ScriptTypeReference{};
    }
    return true;
}

// Appends to pathIDs without clearing it; objects whose class is unregistered, has no factory or
// is abstract are skipped.
void SerializedAssetFile::ListProducibleObjects(std::vector<int64_t>& pathIDs) const
{
    for (const ObjectInfo& info : m_Objects)
    {
        const ClassInfo* classInfo = GetClassInfo(info.classID);
        if (classInfo && classInfo->factory && !classInfo->isAbstract)
            pathIDs.push_back(info.pathID);
    }
}

// For script behaviours, the installed callback names the script when it returns a non-empty name;
// builtin classes are named through their class ID.
void SerializedAssetFile::ReportMismatch(Object& object, size_t readBytes, size_t expectedBytes) const
{
    if (object.IsScriptBehaviour())
    {
        std::string script = "script unknown or not yet loaded";
        if (gScriptClassName)
        {
            std::string name = gScriptClassName(object);
            if (!name.empty())
                script = "probably " + name + "?";
        }
        ErrorString("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but "
                    "expected %d bytes)\nDid you #ifdef PLORN_EDITOR a section of your serialized properties in any "
                    "of your scripts?",
                    script.c_str(), int(readBytes), int(expectedBytes));
        return;
    }
    ErrorString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                ClassIDToNameCString(object.GetClassIDVirtual()), int(readBytes), int(expectedBytes));
}

// Compares the stored type tree with the class's current layout once per type and caches the
// result in equalsCurrent (0 equal, 1 different). It then reads through ConvertingReadVisitor when
// a stored tree exists and is not known to be equal. Otherwise it reads straight through a binary
// reader that matches the file's byte order.
bool SerializedAssetFile::ReadObject(int64_t pathID, CreationMode mode, bool isPersistent, const TypeTree** storedTree,
                                     bool* converted, Object& object)
{
    if (storedTree)
        *storedTree = nullptr;
    if (converted)
        *converted = false;
    const ObjectInfo* info = FindObject(pathID);
    if (!info || !m_Source)
        return false;

    SerializedType* type = nullptr;
    auto found = m_Types.find(info->typeKey);
    if (found != m_Types.end())
        type = &found->second;
    // The comparison runs only when the type key equals the object's class ID; otherwise
    // equalsCurrent stays -1, and a type with a tree is read through the converting reader.
    if (type && type->tree && m_HasTypeTrees && type->equalsCurrent == -1 && info->typeKey == int32_t(info->classID))
    {
        TypeTree current;
        GenerateTypeTree(object, current, m_Options | kTransferComparingLayouts);
        type->equalsCurrent = TypeTreesEqual(current, *type->tree) ? 0 : 1;
    }

    object.SetIsPersistent(isPersistent);
    uint32_t options = m_Options | kTransferPersistentFile;
    if (m_Header.endianess)
        options |= kTransferSwapEndianess;
    // Deferred creation marks the transfer as running on the loading thread.
    if (mode == CreationMode::Deferred)
        options |= kTransferOnLoadingThread;

    size_t start = m_Start + info->byteStart;
    if (type && type->tree && type->equalsCurrent != 0)
    {
        object.Reset();
        ConvertingReadVisitor reader(options, *type->tree, *m_Source, start, info->byteSize, m_Label);
        reader.SetPointerRemapper(m_Remapper);
        object.VirtualTransfer(reader);
        // The converting reader need not read the bytes in order, so the highest position it
        // reaches measures how much was read, and only reading past byteSize is reported.
        size_t read = reader.GetHighestReadPosition() - start;
        if (read > info->byteSize)
            ReportMismatch(object, read, info->byteSize);
        if (converted)
            *converted = true;
    }
    else
    {
        size_t end = 0;
        if (m_Header.endianess)
        {
            SwappingBinaryReadVisitor reader(options, m_Label);
            reader.SetPointerRemapper(m_Remapper);
            reader.GetCachedReader().InitRead(*m_Source, start, info->byteSize);
            object.VirtualTransfer(reader);
            end = reader.GetCachedReader().EndRead();
        }
        else
        {
            BinaryReadVisitor reader(options, m_Label);
            reader.SetPointerRemapper(m_Remapper);
            reader.GetCachedReader().InitRead(*m_Source, start, info->byteSize);
            object.VirtualTransfer(reader);
            end = reader.GetCachedReader().EndRead();
        }
        // The plain path must use exactly byteSize bytes; a short or long read is reported, but
        // the call still returns true.
        if (end - start != info->byteSize)
            ReportMismatch(object, end - start, info->byteSize);
    }
    if (storedTree && type)
        *storedTree = type->tree.get();
    // Objects from builtin-resource files always get the same fixed hide-flag mask.
    if (m_Options & kSerializedFileBuiltinResources)
        object.SetHideFlags(0x3F);
    return true;
}
