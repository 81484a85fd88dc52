#include "Core/Hooks/StartupHooks.h"

namespace
{
// Constant-initialised, so registration from static start-up functions of any library is safe.
constinit StartupHooks gStartupHooks;
} // namespace

StartupHooks& GetStartupHooks()
{
    return gStartupHooks;
}
