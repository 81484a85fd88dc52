#pragma once
// Component classes whose rows of the class table the engine does not implement, with one field of every
// kind the builder writes: integers of each width, floats, bools with alignment, strings, math structs,
// vectors, maps with string and integer keys, nested structs, and references of several target classes.
#include "Core/Object/ObjectDefinition.h"
#include "Math/Quaternionf.h"
#include "Math/Vector3f.h"
#include "Scene/Behaviour.h"
#include "Scene/Component.h"
#include "Serialization/Transfer/SerializeMacros.h"
#include <map>
#include <string>
#include <vector>

class GameObject;
class Transform;

namespace btest
{
struct NestedValue
{
    PLORN_DECLARE_SERIALIZE_STRUCT(NestedValue)
    int32_t number = 5;
    std::string text = "nested";
    Vector3f direction = Vector3f(0, 1, 0);
};

class ParticleAnimator : public ::Component
{
    PLORN_DECLARE_OBJECT(ParticleAnimator, 12, ::Component)
    PLORN_DECLARE_SERIALIZE(ParticleAnimator)
public:
    ParticleAnimator(MemoryLabel label, CreationMode mode) : ::Component(label, mode) {}

    bool m_Flag = true;
    uint8_t m_Small = 3;
    int8_t m_Tiny = -2;
    uint16_t m_Short = 600;
    int32_t m_Count = 7;
    int64_t m_Big = 1;
    float m_Speed = 1.5f;
    double m_Precise = 0.25;
    std::string m_Label = "default";
    Vector3f m_Offset = Vector3f(1, 2, 3);
    Quaternionf m_Turn;
    std::vector<int32_t> m_Numbers = {1, 2};
    std::vector<std::string> m_Names;
    std::map<std::string, float> m_Weights = {{"a", 1.0f}};
    std::map<int32_t, std::string> m_ByID;
    NestedValue m_Nested;
    std::vector<NestedValue> m_NestedList;
    PPtr<::Transform> m_Target;
    PPtr<::GameObject> m_Owner;
    PPtr<Object> m_Anything;
    std::vector<PPtr<::Component>> m_Links;
};

class GUILayer : public ::Behaviour
{
    PLORN_DECLARE_OBJECT(GUILayer, 92, ::Behaviour)
    PLORN_DECLARE_SERIALIZE(GUILayer)
public:
    GUILayer(MemoryLabel label, CreationMode mode) : ::Behaviour(label, mode) {}
};
} // namespace btest

// The engine's classes plus the test classes, registered once.
void RegisterBuilderTestClasses();
