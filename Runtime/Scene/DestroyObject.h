#pragma once
// Destroying objects: at once with every check, or later through the delayed-call queue.
class Object;

// Immediate destruction. force skips the dependency and transform checks. Refusals log an error with the
// object's instance ID and leave the object alone.
void DestroyObjectHighLevel(Object* object, bool force = false);
// Destruction at the first delayed-call run after a fixed step or Update whose time has reached the due
// time. A delay of zero or less makes a behaviour (or every behaviour of a game object's hierarchy) inert at
// once.
void DestroyObjectDelayed(Object* object, float delaySeconds);

// Set while physics contact or trigger callbacks, animation events or validation run: immediate
// destruction is refused then. Nests.
void BeginImmediateDestructionDisallowed();
void EndImmediateDestructionDisallowed();
bool IsImmediateDestructionDisallowed();
