// Blob-encoded type trees from untrusted bytes. The first byte picks the byte order.
#include "TypeTreeFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    bool swap = data[0] & 1;
    TypeTree tree;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    if (tree.ReadTypeTree(cursor, end, 17, swap))
    {
        if (cursor < data + 1 || cursor > end)
            abort();
        ExerciseDecodedTree(tree, 17, swap);
    }
    else if (cursor != data + 1)
        abort(); // a failed read must not advance
    return 0;
}
