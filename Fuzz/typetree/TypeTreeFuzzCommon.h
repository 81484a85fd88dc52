#pragma once
// Shared checks of the type-tree fuzz targets: a tree that decodes must be walkable, and must encode
// and decode again to an equal tree.
#include "Serialization/TypeTree/TypeTree.h"
#include <cstdlib>
#include <cstring>

inline void ExerciseDecodedTree(const TypeTree& tree, int fileVersion, bool swap)
{
    size_t total = 0;
    for (int i = 0; i < tree.NodeCount(); ++i)
    {
        total += strlen(tree.Type(i)) + strlen(tree.Name(i));
        for (int c = tree.FirstChild(i); c >= 0; c = tree.NextSibling(c))
            if (tree.Parent(c) != i)
                abort();
    }
    if (tree.NodeCount() > 1)
        (void)tree.FindNodeByPath(tree.Name(1));

    std::vector<uint8_t> again;
    if (TypeTree::UsesBlobEncoding(fileVersion))
        tree.WriteTypeTree(again, swap);
    else
        tree.WriteTypeTreeRecursive(again, fileVersion, swap);
    TypeTree reread;
    const uint8_t* cursor = again.data();
    if (!reread.ReadTypeTree(cursor, again.data() + again.size(), fileVersion, swap))
        abort();
    if (!TypeTreesEqual(tree, reread))
        abort();
    (void)total;
}
