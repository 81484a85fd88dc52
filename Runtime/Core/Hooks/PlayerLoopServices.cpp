/*
 * Holds the one constant-initialised services table that GetPlayerLoopServices hands out.
 */
#include "Core/Hooks/PlayerLoopServices.h"

namespace
{
constinit PlayerLoopServices gPlayerLoopServices;
} // namespace

PlayerLoopServices& GetPlayerLoopServices()
{
    return gPlayerLoopServices;
}
