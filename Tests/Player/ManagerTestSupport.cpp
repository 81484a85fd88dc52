/*
 * Forwards the tests' class registration to the player's full registration.
 */
#include "ManagerTestSupport.h"
#include "Player/EngineClasses.h"

namespace mgrtest
{
void RegisterEngineClassesForTests()
{
    RegisterAllEngineClasses();
}
} // namespace mgrtest
