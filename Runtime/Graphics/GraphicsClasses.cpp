/*
 * Registers lifecycle hooks for the graphics and quality settings classes, each giving only
 * EnsureClassRegistered and null for the other three hooks.
 */
#include "Graphics/GraphicsClasses.h"
#include "Graphics/GraphicsSettings.h"
#include "Graphics/QualitySettings.h"

void RegisterGraphicsClasses()
{
    RegisterLifecycleHooks(GraphicsSettings::kClassID, &GraphicsSettings::EnsureClassRegistered, nullptr,
                           nullptr, nullptr);
    RegisterLifecycleHooks(QualitySettings::kClassID, &QualitySettings::EnsureClassRegistered, nullptr,
                           nullptr, nullptr);
}
