#pragma once
// The transitive closure of an object's owning references (PPtr fields whose meta flags contain 0x40):
// a game object's components and its child transforms' game objects.
#include <cstdint>
#include <set>
#include <vector>

class Object;

// Inserts the object's instance ID and those of every object it owns, directly or through owned objects.
// Objects that are not loaded are loaded through the persistence registry.
void CollectOwnedObjects(Object& object, std::set<int32_t>& instanceIDs);
// The same, as object pointers in the order they were reached.
void CollectOwnedObjects(Object& object, std::vector<Object*>& objects);
