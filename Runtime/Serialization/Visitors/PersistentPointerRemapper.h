#pragma once
// How a transfer with kTransferPersistentFile exchanges object references with a file: whoever starts the
// transfer supplies the mapping between instance IDs and (file ID, path ID) relative to the file being
// read or written. File ID 0 is the file itself; n > 0 is its external n - 1.
#include <cstdint>

class PersistentPointerRemapper
{
public:
    virtual ~PersistentPointerRemapper() = default;

    // Reading: the instance ID of the object a stored reference names (0 for none).
    virtual int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID) = 0;
    // Writing: the stored form of a reference to an instance ID ((0, 0) for none).
    virtual void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID) = 0;
};
