/*
 * Builds the two global-manager data files from the "managers" section of project.json.
 * BuildGlobalManagers first checks every entry (a known class, a global-manager slot, an object
 * value) before creating anything. Then, for each slot with a class ID, it creates the manager
 * through BuiltObjects at local ID slot + 1 and applies the builder's own fields followed by the
 * project's fields in one AssignFields call. The TagManager is remembered so the TagTable is
 * rebuilt from it once every slot is done. The managers file is written after the loop, and a
 * second BuiltObjects holding only a PreloadData at ID 1 becomes the assets file. ScratchValues
 * keeps builder-made JSON alive for the whole loop, because FieldAssignment holds only pointers.
 */
#include "GlobalManagersBuild.h"
#include "BuiltObjects.h"
#include "JsonFile.h"
#include "ProjectReferences.h"
#include "Core/Managers/ManagerSlots.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/Object.h"
#include "Persistence/PreloadData.h"
#include "Scene/TagManager.h"
#include "Scene/TagTable.h"
#include "Serialization/SerializedFile/SerializedFileFormat.h"
#include <map>

namespace
{
// Used as the "where" of builder-made values, so an error about them names the builder instead of
// a JSON path.
constexpr const char* kSetByBuilder = "by plorn-build";

// A linear, case-sensitive search over the slots by class name. Slots with a null or empty name
// never match, and -1 means no slot has the name.
int32_t SlotOfClass(const std::string& className)
{
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        const char* name = GetManagerSlotClassName(slot);
        if (name && *name && className == name)
            return slot;
    }
    return -1;
}

// The fields the builder itself fills from the project, in the scratch document's memory.
void AddBuilderFields(int32_t slot, const ProjectFile& project, ScratchValues& scratch,
                      std::vector<FieldAssignment>& fields)
{
    auto& allocator = scratch.Allocator();
    // PlayerSettings points straight at the parsed project.json values, so their messages carry
    // the real JSON paths.
    if (slot == kPlayerSettingsSlot)
    {
        if (project.productNameValue)
            fields.push_back({"productName", project.productNameValue, "/productName"});
        if (project.companyNameValue)
            fields.push_back({"companyName", project.companyNameValue, "/companyName"});
    }
    else if (slot == kBuildSettingsSlot)
    {
        // BuildSettings gets the project's scene paths in listed order, copied into the scratch
        // allocator. Keep gives the array a stable address for the FieldAssignment pointer.
        rapidjson::Value scenes(rapidjson::kArrayType);
        for (const ProjectScene& scene : project.scenes)
            scenes.PushBack(rapidjson::Value(scene.path.c_str(), allocator), allocator);
        fields.push_back({"scenes", scratch.Keep(std::move(scenes)), kSetByBuilder});
        // The version string is copied into the scratch allocator, so the value does not depend on
        // the lifetime of the returned pointer.
        fields.push_back({"m_Version", scratch.Keep(rapidjson::Value(GetEngineVersionString(), allocator)), kSetByBuilder});
    }
}
} // namespace

bool BuildGlobalManagers(const ProjectFile& project, const std::string& projectDir,
                         const SerializedFileWriterSettings& settings, ObjectLocations& locations, TagTable& tags,
                         GlobalManagersOutput& output, BuildError& error)
{
    // The project's manager entries by slot, checked before anything is created.
    std::map<int32_t, const rapidjson::Value*> fieldsBySlot;
    // project.managers is null when project.json has no "managers" key. Every manager then gets
    // only the builder's fields on top of its defaults.
    if (project.managers)
    {
        for (auto& member : project.managers->GetObject())
        {
            std::string className = member.name.GetString();
            std::string where = JsonPathMember("/managers", className);
            int32_t slot = SlotOfClass(className);
            // A class that has a slot but no class ID in this build is reported like a
            // non-manager. NameToClassID decides between "not a global manager" and "unknown
            // class".
            if (slot < 0 || GetManagerSlotClassID(slot) < 0)
            {
                error = {kProjectFileName, where,
                         NameToClassID(className) >= 0 ? "the class \"" + className + "\" is not a global manager"
                                                       : "unknown class \"" + className + "\""};
                return false;
            }
            if (!member.value.IsObject())
            {
                error = {kProjectFileName, where,
                         std::string("expected an object of fields, found ") + JsonKindName(member.value)};
                return false;
            }
            // rapidjson keeps duplicate member names, and a later duplicate replaces the earlier
            // pointer here.
            fieldsBySlot[slot] = &member.value;
        }
    }

    ProjectReferences references(projectDir, locations);
    BuiltObjects managers(kGlobalManagersFileName);
    ScratchValues scratch;
    TagManager* tagManager = nullptr;
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        int32_t classID = GetManagerSlotClassID(slot);
        if (classID < 0)
            continue;
        // Local IDs are 1-based and fixed by slot, so slot 0 is always ID 1 whichever other slots
        // are skipped.
        Object* manager = managers.Create(classID, int64_t(slot) + 1, locations);
        if (!manager)
        {
            // A manager that cannot be created is skipped silently unless the project set fields
            // on it, so a build fails only over managers the project names.
            if (fieldsBySlot.count(slot))
            {
                error = {kProjectFileName, JsonPathMember("/managers", GetManagerSlotClassName(slot)),
                         std::string("the class \"") + GetManagerSlotClassName(slot) +
                             "\" cannot be created in this build"};
                return false;
            }
            continue;
        }
        std::vector<FieldAssignment> fields;
        AddBuilderFields(slot, project, scratch, fields);
        // The project's fields come after the builder's in the same list, each with its JSON path
        // under /managers/<class>.
        if (auto found = fieldsBySlot.find(slot); found != fieldsBySlot.end())
        {
            std::string base = JsonPathMember("/managers", GetManagerSlotClassName(slot));
            for (auto& field : found->second->GetObject())
                fields.push_back({field.name.GetString(), &field.value, JsonPathMember(base, field.name.GetString())});
        }
        // AssignFields fills where and reason. The file is always project.json, because builder
        // values and project values are both reported against it.
        if (!AssignFields(*manager, fields, &references, error))
        {
            error.file = kProjectFileName;
            return false;
        }
        // Remembered so the tags are rebuilt once, after every manager has its fields.
        if (slot == kTagManagerSlot)
            tagManager = static_cast<TagManager*>(manager);
    }
    if (tagManager)
        tags.Rebuild(*tagManager);

    // reason is shared with the second Write. That is why the PreloadData message checks it for
    // emptiness: a failed Create leaves it empty.
    std::string reason;
    if (!managers.Write(settings, locations, output.managersFile, reason))
    {
        error = {kProjectFileName, "", reason};
        return false;
    }

    // The assets file holds exactly one PreloadData at path ID 1, whatever the project lists.
    BuiltObjects assets(kGlobalManagersAssetsFileName);
    if (!assets.Create(PreloadData::kClassID, 1, locations) ||
        !assets.Write(settings, locations, output.assetsFile, reason))
    {
        error = {kProjectFileName, "", reason.empty() ? "PreloadData cannot be created in this build" : reason};
        return false;
    }
    return true;
}
