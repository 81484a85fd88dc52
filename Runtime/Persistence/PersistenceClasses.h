#pragma once
// Enters the lifecycle hooks of the classes this library implements.
void RegisterPersistenceClasses();
