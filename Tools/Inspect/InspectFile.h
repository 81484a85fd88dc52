#pragma once

// `plorn-inspect file PATH`: header, engine version, target platform, types with their trees, objects,
// script types, externals and each object's fields decoded through its stored tree (or the class's current
// tree when the file has none), as JSON. A damaged file prints what could be read and the reason, and
// returns a non-zero exit code.
int RunInspectFile(const char* path);
