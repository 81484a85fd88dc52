/*
 * Round-trips an object's state through a byte vector with the binary visitors, and uses that
 * round trip to copy state between two objects of the same class.
 */
#include "Serialization/Visitors/ObjectBytes.h"
#include "Core/Log/Log.h"
#include "Core/Object/Object.h"
#include "Serialization/Streams/MemoryBlockSink.h"
#include "Serialization/Streams/MemoryBlockSource.h"
#include "Serialization/Visitors/BinaryReadVisitor.h"
#include "Serialization/Visitors/BinaryWriteVisitor.h"
#include "Serialization/Visitors/TypeTreeBuilder.h"

bool WriteObjectToBytes(Object& object, std::vector<uint8_t>& bytes, uint32_t options,
                        PersistentPointerRemapper* remapper)
{
    MemoryBlockSink sink(bytes);
    BinaryWriteVisitor writer(options);
    writer.SetPointerRemapper(remapper);
    writer.GetCachedWriter().InitWrite(sink);
    object.VirtualTransfer(writer);
    size_t written = writer.GetCachedWriter().GetPosition();
    // This fails unless the writer completes and the vector holds exactly the number of bytes the
    // writer's position reached.
    if (!writer.GetCachedWriter().CompleteWriting() || bytes.size() != written)
    {
        ErrorString("Error while writing serialized data.");
        return false;
    }
    return true;
}

bool ReadObjectFromBytes(Object& object, const std::vector<uint8_t>& bytes, uint32_t options,
                         PersistentPointerRemapper* remapper)
{
    MemoryBlockSource source(bytes.data(), bytes.size());
    size_t end = 0;
    bool failed = false;
    // The two branches differ only in the visitor class. The byte-swapping reader is a separate
    // class, so the option selects which visitor runs.
    if (options & kTransferSwapEndianess)
    {
        SwappingBinaryReadVisitor reader(options);
        reader.SetPointerRemapper(remapper);
        reader.GetCachedReader().InitRead(source, 0, bytes.size());
        object.VirtualTransfer(reader);
        end = reader.GetCachedReader().EndRead();
        failed = reader.GetCachedReader().HasFailed();
    }
    else
    {
        BinaryReadVisitor reader(options);
        reader.SetPointerRemapper(remapper);
        reader.GetCachedReader().InitRead(source, 0, bytes.size());
        object.VirtualTransfer(reader);
        end = reader.GetCachedReader().EndRead();
        failed = reader.GetCachedReader().HasFailed();
    }
    // A failed reader or an end past the vector both count as errors; reading fewer bytes than
    // were stored does not.
    if (failed || end > bytes.size())
    {
        ErrorString("Error while reading serialized data.");
        return false;
    }
    return true;
}

bool CopySerializedState(Object& source, Object& destination)
{
    if (source.GetClassIDVirtual() != destination.GetClassIDVirtual())
    {
        ErrorString("Source and Destination Types do not match");
        return false;
    }
    // For script behaviours, equal class IDs are not the only check: their generated type trees
    // must also match.
    if (source.IsScriptBehaviour())
    {
        TypeTree sourceTree;
        TypeTree destinationTree;
        GenerateTypeTree(source, sourceTree);
        GenerateTypeTree(destination, destinationTree);
        if (!TypeTreesEqual(sourceTree, destinationTree))
        {
            ErrorString("Source and Destination Types do not match");
            return false;
        }
    }
    std::vector<uint8_t> bytes;
    // Both directions use kTransferSkipHierarchyLinks, so hierarchy links are neither written nor
    // read. Load mode 4 is then passed to AwakeAfterLoad.
    if (!WriteObjectToBytes(source, bytes, kTransferSkipHierarchyLinks))
        return false;
    if (!ReadObjectFromBytes(destination, bytes, kTransferSkipHierarchyLinks))
        return false;
    destination.AwakeAfterLoad(4);
    return true;
}
