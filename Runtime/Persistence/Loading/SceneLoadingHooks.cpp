#include "Persistence/Loading/SceneLoadingHooks.h"

namespace
{
// Constant-initialised, so registration from static start-up functions of any library is safe.
constinit SceneLoadingHooks gSceneLoadingHooks;
} // namespace

SceneLoadingHooks& GetSceneLoadingHooks()
{
    return gSceneLoadingHooks;
}
