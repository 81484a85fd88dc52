// Keeps the library a real archive; the types above are header-only.
#include "Math/AABB.h"
#include "Math/ColorRGBA.h"
#include "Math/Matrix4x4f.h"
#include "Math/Quaternionf.h"
#include "Math/Rectf.h"
#include "Math/Vector2f.h"
#include "Math/Vector4f.h"
