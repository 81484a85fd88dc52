/*
 * Defines the three test classes, then registers each with its registration hook and initializes
 * all classes. The static flag makes every later call return at once, so each test's SetUp can
 * call it.
 */
#include "ObjectTestClasses.h"

namespace core_test
{
PLORN_IMPLEMENT_OBJECT(EditorExtension)
PLORN_IMPLEMENT_OBJECT(Component)
PLORN_IMPLEMENT_OBJECT(Transform)

void RegisterTestClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterLifecycleHooks(EditorExtension::kClassID, &EditorExtension::EnsureClassRegistered, nullptr, nullptr,
                           nullptr);
    RegisterLifecycleHooks(Component::kClassID, &Component::EnsureClassRegistered, nullptr, nullptr, nullptr);
    RegisterLifecycleHooks(Transform::kClassID, &Transform::EnsureClassRegistered, nullptr, nullptr, nullptr);
    InitializeAllClasses();
}
} // namespace core_test
