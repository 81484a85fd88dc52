#pragma once
#include <cstdint>

// The option word every visitor carries, set by whoever starts a transfer.
enum TransferOptions : uint32_t
{
    kTransferNone = 0,
    // PPtr fields are exchanged as (file ID, path ID) through the persistence registry; without it they
    // carry instance IDs.
    kTransferPersistentFile = 0x1,
    // Type-tree building: nodes whose meta flags contain kDontAssignIndexFlag get index -1.
    kTransferBuildingTypeTree = 0x20,
    // Always set by the serialized-file code.
    kTransferSerializedFile = 0x100,
    // The stream has the other byte order.
    kTransferSwapEndianess = 0x200,
    // The current layout of a class is built for comparison with a stored one.
    kTransferComparingLayouts = 0x2000,
    // Leave out the hierarchy links (component list, game object, children and parent).
    kTransferSkipHierarchyLinks = 0x4000,
    // The transfer runs on the loading thread; references resolve without touching the instance-ID map.
    kTransferOnLoadingThread = 0x800000,
    // File-level options passed through to class routines.
    kTransferFileOption1 = 0x1000000,
    kTransferFileOption2 = 0x2000000,
};
