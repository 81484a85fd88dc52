// Recursively encoded type trees (file format versions up to 9, and 11) from untrusted bytes.
// The first byte picks the format version and the byte order.
#include "Core/Log/Log.h"
#include "TypeTreeFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const int kVersions[] = {2, 3, 4, 5, 6, 7, 8, 9, 11};
    int version = kVersions[(data[0] >> 1) % 9];
    bool swap = data[0] & 1;
    TypeTree tree;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    if (tree.ReadTypeTree(cursor, end, version, swap))
    {
        if (cursor < data + 1 || cursor > end)
            abort();
        ExerciseDecodedTree(tree, version, swap);
    }
    return 0;
}
