/*
 * Turns type trees into nested JSON and prints the current tree of a named class, built from a
 * temporary instance, with two-space indentation. RunInspectTypeTree checks the class registry
 * before creating anything and reports each refusal on stderr with exit code 1.
 */
#include "InspectTypeTree.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Serialization/Visitors/TypeTreeBuilder.h"
#include <cstdio>

// Recurses once per child in sibling order, so output depth follows tree depth with no limit.
void WriteTypeTreeNodeJson(JsonWriter& writer, const TypeTree& tree, int node)
{
    const TypeTreeNode& n = tree.Node(node);
    writer.StartObject();
    writer.Key("name");
    writer.String(tree.Name(node));
    writer.Key("type");
    writer.String(tree.Type(node));
    writer.Key("byteSize");
    writer.Int(n.m_ByteSize);
    writer.Key("index");
    writer.Int(n.m_Index);
    writer.Key("isArray");
    writer.Bool(n.m_IsArray != 0);
    writer.Key("version");
    writer.Int(n.m_Version);
    writer.Key("metaFlag");
    writer.Uint(n.m_MetaFlag);
    writer.Key("children");
    writer.StartArray();
    for (int c = tree.FirstChild(node); c >= 0; c = tree.NextSibling(c))
        WriteTypeTreeNodeJson(writer, tree, c);
    writer.EndArray();
    writer.EndObject();
}

int RunInspectTypeTree(const char* className)
{
    int32_t classID = NameToClassID(className);
    const ClassInfo* info = GetClassInfo(classID);
    if (!info)
    {
        fprintf(stderr, "plorn-inspect: unknown class '%s'\n", className);
        return 1;
    }
    // Checked before creation, since an abstract class yields no instance to build a tree from.
    if (info->isAbstract)
    {
        fprintf(stderr, "plorn-inspect: class '%s' is abstract; its fields appear in the trees of its subclasses\n",
                className);
        return 1;
    }
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, CreationMode::Normal);
    if (!object)
    {
        fprintf(stderr, "plorn-inspect: class '%s' (ID %d) has no transfer routine in this build\n", className,
                classID);
        return 1;
    }
    TypeTree tree;
    // Called without the serialized-file flag that CurrentTree in InspectFile passes.
    GenerateTypeTree(*object, tree);
    // The object is destroyed before printing; the tree is used afterwards.
    DestroySingleObject(object);

    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.SetIndent(' ', 2);
    WriteTypeTreeNodeJson(writer, tree, 0);
    fputs(buffer.GetString(), stdout);
    fputc('\n', stdout);
    return 0;
}
