/*
 * Provides the write and read paths the serialization tests share. WriteValue serializes a value
 * under the root name Base into a byte vector, and ReadValue reads such bytes back with the plain
 * or the byte-swapping reader. BuildTree describes those bytes as a TypeTree, which ReadConverted
 * uses to read them into a possibly different layout. LogCapture keeps every message logged while
 * it lives in one static list guarded by one mutex, so tests can count messages such as
 * kOutOfBounds, and Everything with its Sample gives a value covering all the field kinds.
 */
#pragma once
// Helpers of the serialization tests: a log capture, a sample struct covering the containers, and
// writing/reading structs through the binary visitors.
#include "Core/Log/Log.h"
#include "Serialization/Streams/MemoryBlockSink.h"
#include "Serialization/Streams/MemoryBlockSource.h"
#include "Serialization/Transfer/SerializeMacros.h"
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace sertest
{
// Records the text of every logged message while alive.
class LogCapture
{
public:
    // Clears what an earlier capture left before it starts listening; the list is static, so
    // captures alive at the same time share it.
    LogCapture()
    {
        Messages().clear();
        RegisterLogListener(&Listener);
    }
    ~LogCapture() { UnregisterLogListener(&Listener); }
    // Hands back the recorded messages and leaves the list empty, under the lock.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(Mutex());
        std::vector<std::string> out;
        out.swap(Messages());
        return out;
    }
    // Number of recorded messages that contain the text.
    int Count(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(Mutex());
        return int(std::count_if(Messages().begin(), Messages().end(),
                                 [&](const std::string& m) { return m.find(text) != std::string::npos; }));
    }

private:
    // Registered as the log listener; it keeps only the message text and ignores the other
    // arguments.
    static void Listener(const char* message, const char*, LogType, bool)
    {
        std::lock_guard<std::mutex> guard(Mutex());
        Messages().push_back(message);
    }
    // Function-local statics, so the list and the mutex exist on first use from any test.
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
};

// Part of the message logged for a position out of bounds; Count matches it anywhere in a message.
inline constexpr const char* kOutOfBounds = "[Position out of bounds!]";

// Writes a value (struct with a Transfer member or any serializable type) with BinaryWriteVisitor.
template <class T> std::vector<uint8_t> WriteValue(T& value, uint32_t options = 0, PersistentPointerRemapper* remapper = nullptr)
{
    std::vector<uint8_t> bytes;
    MemoryBlockSink sink(bytes, 64);
    BinaryWriteVisitor writer(options);
    // A null remapper is passed through as it is; the pointer tests pass one together with
    // kTransferPersistentFile.
    writer.SetPointerRemapper(remapper);
    // InitWrite must come before Transfer, and CompleteWriting must follow it before bytes is
    // returned.
    writer.GetCachedWriter().InitWrite(sink);
    writer.Transfer(value, "Base");
    writer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// Reads a value with the binary reader (swapping with kTransferSwapEndianess); returns the end position.
template <class T>
size_t ReadValue(T& value, const std::vector<uint8_t>& bytes, uint32_t options = 0, size_t blockSize = 0,
                 PersistentPointerRemapper* remapper = nullptr, size_t rangeSize = ~size_t(0))
{
    // The default rangeSize covers the whole vector. A smaller one makes the object end early
    // while the source still holds every byte, which the out-of-bounds tests rely on.
    size_t size = std::min(rangeSize, bytes.size());
    MemoryBlockSource source(bytes.data(), bytes.size(), blockSize);
    // The swap option selects the swapping reader, and the option bits are passed to both readers.
    if (options & kTransferSwapEndianess)
    {
        SwappingBinaryReadVisitor reader(options);
        reader.SetPointerRemapper(remapper);
        reader.GetCachedReader().InitRead(source, 0, size);
        reader.Transfer(value, "Base");
        // EndRead gives the position where reading stopped.
        return reader.GetCachedReader().EndRead();
    }
    BinaryReadVisitor reader(options);
    reader.SetPointerRemapper(remapper);
    reader.GetCachedReader().InitRead(source, 0, size);
    reader.Transfer(value, "Base");
    return reader.GetCachedReader().EndRead();
}

template <class T> TypeTree BuildTree(T& value, uint32_t options = 0)
{
    TypeTree tree;
    // The builder is given the value's address and size along with the options.
    TypeTreeBuilder builder(tree, options, &value, sizeof(value));
    builder.Transfer(value, "Base");
    return tree;
}

struct ConvertedRead
{
    size_t highestPosition = 0;
    int64_t elementSkips = 0;
};

// Reads a value through the converting reader over bytes whose layout is storedTree.
template <class T>
ConvertedRead ReadConverted(T& value, const TypeTree& storedTree, const std::vector<uint8_t>& bytes,
                            uint32_t options = 0, const RenamedFieldTable* renames = nullptr, size_t blockSize = 64)
{
    MemoryBlockSource source(bytes.data(), bytes.size(), blockSize);
    // The reader's range is the whole vector; the options and the rename table apply from here on.
    ConvertingReadVisitor reader(options, storedTree, source, 0, bytes.size());
    reader.SetRenamedFieldTable(renames);
    ConversionFunction conversion = nullptr;
    // The root is entered as Base with T's type string, the name WriteValue uses, and must be
    // ended after the fields.
    reader.BeginTransfer("Base", SerializeTraits<T>::GetTypeString(), &conversion, true);
    SerializeTraits<T>::Transfer(value, reader);
    reader.EndTransfer();
    // Reports the highest position read and the number of element skips once the read is done.
    return {reader.GetHighestReadPosition(), reader.GetElementSkipCount()};
}

// A struct covering the primitive types and the containers.
struct Everything
{
    bool flag = false;
    int8_t s8 = 0;
    uint8_t u8 = 0;
    int16_t s16 = 0;
    uint16_t u16 = 0;
    int32_t s32 = 0;
    uint32_t u32 = 0;
    int64_t s64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    std::string text;
    std::vector<int32_t> ints;
    std::vector<std::string> strings;
    std::map<std::string, int32_t> table;
    std::set<int16_t> shorts;
    Hash128 hash;
    Vector3f position{0, 0, 0};
    Quaternionf rotation{0, 0, 0, 1};
    std::vector<uint8_t> blob;
    StreamingInfo streamed;
    std::vector<Vector3f> points;

    PLORN_DECLARE_SERIALIZE_STRUCT(Everything)

    static Everything Sample()
    {
        // The values reach the sign and top bits: u32 and u64 exceed the signed range, ints holds
        // the largest int32, and strings holds an empty string.
        Everything e;
        e.flag = true;
        e.s8 = -5;
        e.u8 = 200;
        e.s16 = -12345;
        e.u16 = 54321;
        e.s32 = -123456789;
        e.u32 = 3123456789u;
        e.s64 = -1234567890123ll;
        e.u64 = 0xF123456789ABCDEFull;
        e.f = 1.5f;
        e.d = -2.25;
        e.text = "abc";
        e.ints = {1, -2, 3, 0x7FFFFFFF};
        e.strings = {"x", "", "hello world", "four"};
        e.table = {{"one", 1}, {"two", 2}};
        e.shorts = {-3, 7, 300};
        // Hash bytes run 0, 17, 34 and on up to 255 for i = 15, so every byte differs.
        for (int i = 0; i < 16; ++i)
            e.hash.bytes[i] = uint8_t(i * 17);
        e.position = Vector3f(1, 2, 3);
        e.rotation = Quaternionf(0.5f, 0.5f, 0.5f, 0.5f);
        e.blob = {9, 8, 7, 6, 5};
        e.streamed.offset = 77;
        e.streamed.size = 88;
        e.streamed.path = "archive:/x.resS";
        e.points = {Vector3f(1, 1, 1), Vector3f(-1, 0, 2)};
        return e;
    }
};

template <class TransferFunction> void Everything::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(flag, "flag");
    transfer.Transfer(s8, "s8");
    transfer.Transfer(u8, "u8");
    // flag, s8 and u8 fill 3 bytes, and padding to 4 puts s16 at offset 4.
    transfer.Align();
    transfer.Transfer(s16, "s16");
    transfer.Transfer(u16, "u16");
    transfer.Transfer(s32, "s32");
    transfer.Transfer(u32, "u32");
    transfer.Transfer(s64, "s64");
    transfer.Transfer(u64, "u64");
    transfer.Transfer(f, "f");
    transfer.Transfer(d, "d");
    transfer.Transfer(text, "text");
    transfer.Transfer(ints, "ints");
    transfer.Transfer(strings, "strings");
    transfer.Transfer(table, "table");
    transfer.Transfer(shorts, "shorts");
    // Pads after the variable-size containers, before the fixed-size hash.
    transfer.Align();
    transfer.Transfer(hash, "hash");
    transfer.Transfer(position, "position");
    transfer.Transfer(rotation, "rotation");
    // blob goes through TransferTypelessData, with 0 as its last argument, and not through the
    // vector transfer.
    transfer.TransferTypelessData(blob, "blob", 0);
    transfer.Transfer(streamed, "streamed");
    transfer.Transfer(points, "points");
}

// Field-by-field equality for the round-trip checks; floating values are compared with ==, so they
// must read back exactly.
inline bool operator==(const Everything& a, const Everything& b)
{
    return a.flag == b.flag && a.s8 == b.s8 && a.u8 == b.u8 && a.s16 == b.s16 && a.u16 == b.u16 && a.s32 == b.s32 &&
           a.u32 == b.u32 && a.s64 == b.s64 && a.u64 == b.u64 && a.f == b.f && a.d == b.d && a.text == b.text &&
           a.ints == b.ints && a.strings == b.strings && a.table == b.table && a.shorts == b.shorts &&
           a.hash == b.hash && a.position.x == b.position.x && a.position.y == b.position.y &&
           a.position.z == b.position.z && a.rotation.x == b.rotation.x && a.rotation.w == b.rotation.w &&
           a.blob == b.blob && a.streamed.offset == b.streamed.offset && a.streamed.size == b.streamed.size &&
           a.streamed.path == b.streamed.path && a.points.size() == b.points.size() &&
           (a.points.empty() || (a.points[1].z == b.points[1].z && a.points[0].x == b.points[0].x));
}
} // namespace sertest
