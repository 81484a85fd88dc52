#pragma once
// Registers every class of the engine (all libraries up to the player) and fills the manager slots'
// class IDs, so the builder knows every class the player can read. Safe to call more than once.
void RegisterEngineClassesForBuild();
