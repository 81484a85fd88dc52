#pragma once
// Helpers shared by the tests of the manager classes: the level-1 fields of a class's type tree, and a
// write-then-read round trip of an object's serialized state into a fresh object of its class.
#include "Core/Object/ObjectStore.h"
#include "Serialization/TypeTree/TypeTree.h"
#include "Serialization/Visitors/ObjectBytes.h"
#include "Serialization/Visitors/TypeTreeBuilder.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mgrtest
{
// Registers every class of the libraries the player links, builds the derivation matrix and the slots.
void RegisterEngineClassesForTests();

// "type name" of every node one level below the root, in order.
inline std::vector<std::string> TopLevelFields(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree);
    std::vector<std::string> fields;
    for (int i = 0; i < tree.NodeCount(); ++i)
    {
        if (tree.Node(i).m_Level == 1)
            fields.push_back(std::string(tree.Type(i)) + " " + tree.Name(i));
    }
    return fields;
}

inline TypeTree TreeOf(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree);
    return tree;
}

inline std::string TypeAt(const TypeTree& tree, const char* path)
{
    int index = tree.FindNodeByPath(path);
    return index < 0 ? std::string("<missing>") : std::string(tree.Type(index));
}

// Writes source and reads the bytes into a new object of T, which the caller destroys.
template <class T> T* RoundTrip(T& source, std::vector<uint8_t>* bytesOut = nullptr)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(WriteObjectToBytes(source, bytes, 0));
    T* copy = CreateObject<T>();
    EXPECT_TRUE(ReadObjectFromBytes(*copy, bytes, 0));
    if (bytesOut)
        *bytesOut = bytes;
    return copy;
}
} // namespace mgrtest
