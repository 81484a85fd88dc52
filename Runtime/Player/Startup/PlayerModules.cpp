/*
 * Returns the one process-wide module table, created on first use.
 */
#include "Player/Startup/PlayerModules.h"

PlayerModules& GetPlayerModules()
{
    static PlayerModules modules;
    return modules;
}
