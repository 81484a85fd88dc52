#include "Core/Hooks/PlayerLoopHooks.h"

namespace
{
// Constant-initialised, so modules may fill slots from static start-up functions of any library.
constinit PlayerLoopHooks gPlayerLoopHooks;
} // namespace

PlayerLoopHooks& GetPlayerLoopHooks()
{
    return gPlayerLoopHooks;
}
