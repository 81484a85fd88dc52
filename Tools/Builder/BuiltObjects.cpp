/*
 * Owns the engine objects of one data file. Create makes each object in its reset state, remembers
 * it with its path ID and records its location under its instance ID in the shared
 * ObjectLocations. Write serializes the objects in path-ID order through a SerializedFileWriter,
 * with a FileReferenceMapping for this file. The destructor clears hierarchy links first and then
 * destroys the objects in reverse creation order.
 */
#include "BuiltObjects.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/Object.h"
#include "Core/Object/ObjectStore.h"
#include "Scene/GameObject.h"
#include "Scene/Transform.h"
#include <algorithm>

BuiltObjects::~BuiltObjects()
{
    // Cut the links first, so that no destructor follows a pointer to an object already gone.
    for (const Entry& entry : m_Objects)
    {
        // The three checks are separate ifs, so one object can have all the links that its classes
        // own cleared.
        if (IsObjectDerivedFrom(entry.object, GameObject::kClassID))
            static_cast<GameObject*>(entry.object)->GetComponentListInternal().clear();
        if (IsObjectDerivedFrom(entry.object, Component::kClassID))
            static_cast<Component*>(entry.object)->SetGameObjectInternal(nullptr);
        if (IsObjectDerivedFrom(entry.object, Transform::kClassID))
        {
            auto* transform = static_cast<Transform*>(entry.object);
            transform->GetChildrenInternal().clear();
            transform->SetParentInternal(nullptr);
        }
    }
    // Objects are destroyed in reverse creation order, after no object points at another.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroySingleObject(it->object);
}

Object* BuiltObjects::Create(int32_t classID, int64_t pathID, ObjectLocations& locations)
{
    const ClassInfo* info = GetClassInfo(classID);
    // When a class has no factory or is abstract, the caller gets null and nothing is recorded.
    if (!info || !info->factory || info->isAbstract)
        return nullptr;
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, CreationMode::Normal);
    if (!object)
        return nullptr;
    // The object starts in its default state; any fields assigned later patch this state.
    object->Reset();
    m_Objects.push_back({pathID, object});
    // The location is recorded under the instance ID, so references to this object can later be
    // mapped to this file and path ID.
    locations.Add(object->GetInstanceID(), ObjectLocation{m_FileName, pathID, classID});
    return object;
}

bool BuiltObjects::Write(const SerializedFileWriterSettings& settings, const ObjectLocations& locations,
                         std::vector<uint8_t>& bytes, std::string& reason) const
{
    // The copy is sorted because Write is const; m_Objects keeps creation order for the
    // destructor.
    std::vector<Entry> ordered = m_Objects;
    std::sort(ordered.begin(), ordered.end(), [](const Entry& a, const Entry& b) { return a.pathID < b.pathID; });
    // The mapping is handed to the writer before any object is added. Its unknown-reference flag
    // and its externals are read only after every object has been added.
    FileReferenceMapping mapping(locations, m_FileName);
    SerializedFileWriter writer(settings);
    writer.SetFileIDMapping(&mapping);
    for (const Entry& entry : ordered)
    {
        if (!writer.AddObject(entry.pathID, *entry.object))
        {
            reason = "the " + ClassIDToName(entry.object->GetClassIDVirtual()) + " at path ID " +
                     std::to_string(entry.pathID) + " of \"" + m_FileName + "\" could not be written";
            return false;
        }
    }
    if (mapping.HadUnknownReference())
    {
        reason = "an object of \"" + m_FileName + "\" refers to an object that is not part of the build";
        return false;
    }
    for (const FileReference& external : mapping.GetExternals())
        writer.AddExternal(external);
    if (!writer.WriteToMemory(bytes))
    {
        reason = "\"" + m_FileName + "\" could not be written";
        return false;
    }
    return true;
}
