#pragma once
// Small classes with the table's IDs, names and bases, so the object model can be tested without the
// libraries that implement the real ones.
#include "Core/Object/ObjectDefinition.h"

namespace core_test
{
class EditorExtension : public Object
{
    PLORN_DECLARE_OBJECT(EditorExtension, 18, Object)
public:
    EditorExtension(MemoryLabel label, CreationMode mode) : Object(label, mode) {}
};

class Component : public EditorExtension
{
    PLORN_DECLARE_OBJECT(Component, 2, EditorExtension)
public:
    Component(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}
    ~Component() override { ++destructorCalls; }
    void CleanupBeforeDestroy() override { ++cleanupCalls; }
    static inline int destructorCalls = 0;
    static inline int cleanupCalls = 0;
};

class Transform : public Component
{
    PLORN_DECLARE_OBJECT(Transform, 4, Component)
public:
    Transform(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
};

// Registers the test classes and builds the derivation matrix once per process.
void RegisterTestClasses();
} // namespace core_test
