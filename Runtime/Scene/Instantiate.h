#pragma once
// Copies of objects. A component or game object is copied with its whole game object hierarchy; references
// inside the copied set point to the copies, references to anything else stay.
#include "Math/Quaternionf.h"
#include "Math/Vector3f.h"

class Object;

// Returns the copy of source (for a component, the copy of that component), or null.
Object* Instantiate(Object& source);
Object* Instantiate(Object& source, const Vector3f& position, const Quaternionf& rotation);
