#pragma once
// Every native class of the engine, registered and initialised once per process: the player's start-up,
// the builder and tests that need the whole engine call this.
void RegisterAllEngineClasses();
