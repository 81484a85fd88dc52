// Reading 100,000 Transform objects from one version-17 file through the disk source (the file is in the
// page cache), beside a loop that decodes the same bytes into the same structs with plain loads; and the
// converting reader on the same objects stored with a renamed field.
#include "Common/RatioReport.h"
#include "Core/Object/ObjectStore.h"
#include "Scene/SceneClasses.h"
#include "Scene/Transform.h"
#include "Serialization/SerializationClasses.h"
#include "Serialization/SerializedFile/SerializedAssetFile.h"
#include "Serialization/SerializedFile/SerializedFileWriter.h"
#include "Serialization/Streams/FileBlockSource.h"
#include "Serialization/Visitors/ObjectBytes.h"
#include "Serialization/Visitors/TypeTreeBuilder.h"
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace
{
constexpr int kObjectCount = 100000;

struct Files
{
    std::string binary;
    std::string converting;
};

const Files& GetFiles()
{
    // Built once. It registers and initializes the classes, serializes one Transform, and writes
    // two files of 100,000 copies of those bytes, with path IDs 1 to 100,000.
    static Files files = [] {
        RegisterSerializationClasses();
        RegisterSceneClasses();
        InitializeAllClasses();
        Transform* t = CreateObject<Transform>();
        std::vector<uint8_t> bytes;
        WriteObjectToBytes(*t, bytes, kTransferPersistentFile);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = bytes[i] ^ uint8_t(i > 12 && i < 52 ? 0x11 : 0); // non-trivial float values
        TypeTree tree;
        GenerateTypeTree(*t, tree, kTransferSerializedFile);
        // The converting file's type tree names the position field m_Position. The rename is then
        // registered against m_LocalPosition for Transform.
        TypeTree renamed = tree;
        renamed.SetName(renamed.FindNodeByPath("m_LocalPosition"), "m_Position");
        AddRenamedField("Transform", "m_Position", "m_LocalPosition");

        std::string dir = std::filesystem::temp_directory_path().string();
        Files f{dir + "/plorn_bench_binary.assets", dir + "/plorn_bench_converting.assets"};
        SerializedFileWriterSettings plain;
        // The binary writer leaves type trees out. The converting writer keeps its default
        // settings and stores the renamed tree with each object.
        plain.typeTrees = false;
        SerializedFileWriter binary(plain);
        SerializedFileWriter converting;
        for (int i = 1; i <= kObjectCount; ++i)
        {
            binary.AddObjectBytes(i, Transform::kClassID, bytes, nullptr);
            converting.AddObjectBytes(i, Transform::kClassID, bytes, &renamed);
        }
        binary.WriteToFile(f.binary);
        converting.WriteToFile(f.converting);
        DestroySingleObject(t);
        return f;
    }();
    return files;
}

void ReadAllThroughTheEngine(benchmark::State& state, const std::string& path)
{
    // One Transform is the target of every read, so the loop never creates objects; summing its x
    // keeps the reads from being dropped.
    Transform* t = CreateObject<Transform>();
    float sum = 0;
    for (auto _ : state)
    {
        auto* file = new SerializedAssetFile();
        if (file->Open(path, FileBlockSource::kSerializedFileBlockSize, kMemBaseObject, 0) != 0)
        {
            state.SkipWithError("open failed");
            break;
        }
        for (const ObjectInfo& info : file->GetObjects())
        {
            file->ReadObject(info.pathID, CreationMode::Normal, true, nullptr, nullptr, *t);
            sum += t->GetLocalPosition().x;
        }
        // Released every iteration, so each iteration pays for its own Open.
        file->Release();
    }
    benchmark::DoNotOptimize(sum);
    DestroySingleObject(t);
}

void BM_EngineBinaryRead(benchmark::State& state)
{
    ReadAllThroughTheEngine(state, GetFiles().binary);
}
BENCHMARK(BM_EngineBinaryRead)->Unit(benchmark::kMillisecond);

void BM_EngineConvertingRead(benchmark::State& state)
{
    ReadAllThroughTheEngine(state, GetFiles().converting);
}
BENCHMARK(BM_EngineConvertingRead)->Unit(benchmark::kMillisecond);

// The same struct the engine reads into, filled with plain loads from the file's bytes.
struct PlainTransform
{
    // Fields in file order, read below from object offsets 0, 4, 12, 28, 40, 52, 56 and 60. Of the
    // children only the count is read.
    int32_t gameObjectFile;
    int64_t gameObjectPath;
    float rotation[4];
    float position[3];
    float scale[3];
    std::vector<std::pair<int32_t, int64_t>> children;
    int32_t fatherFile;
    int64_t fatherPath;
};

uint32_t BigEndian32(const uint8_t* p)
{
    // Bytes 00 00 10 00 give 4096. Only this header field is read big-endian; the table fields
    // below are copied in host order.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void BM_PlainLoads(benchmark::State& state)
{
    const std::string& path = GetFiles().binary;
    PlainTransform out;
    float sum = 0;
    for (auto _ : state)
    {
        // The whole file is read each iteration, matching the engine side, which also opens the
        // file every time.
        int fd = open(path.c_str(), O_RDONLY);
        off_t size = lseek(fd, 0, SEEK_END);
        std::vector<uint8_t> file(static_cast<size_t>(size));
        if (pread(fd, file.data(), file.size(), 0) != ssize_t(file.size()))
            state.SkipWithError("read failed");
        close(fd);
        // The object table of version 17: aligned entries of path ID, start, size, type index.
        uint32_t dataOffset = BigEndian32(file.data() + 12);
        const uint8_t* meta = file.data() + 20;
        // Skips a NUL-terminated string and five more bytes to reach the type count.
        const uint8_t* p = meta + strlen(reinterpret_cast<const char*>(meta)) + 1 + 4 + 1;
        int32_t typeCount;
        std::memcpy(&typeCount, p, 4);
        // Each type entry is taken as 4 + 1 + 2 + 16 = 23 bytes, so one type advances p by 4 + 23
        // = 27.
        p += 4 + size_t(typeCount) * (4 + 1 + 2 + 16);
        int32_t count;
        std::memcpy(&count, p, 4);
        p += 4;
        for (int32_t i = 0; i < count; ++i)
        {
            // Rounds the offset from meta up to a multiple of four: offset 27 becomes (27 + 3) &
            // ~3 = 28.
            p = meta + ((size_t(p - meta) + 3) & ~size_t(3));
            uint32_t start;
            // Each entry is 20 bytes, and the object's start is at +8, relative to the data
            // offset.
            std::memcpy(&start, p + 8, 4);
            p += 20;
            const uint8_t* o = file.data() + dataOffset + start;
            std::memcpy(&out.gameObjectFile, o, 4);
            std::memcpy(&out.gameObjectPath, o + 4, 8);
            std::memcpy(out.rotation, o + 12, 16);
            std::memcpy(out.position, o + 28, 12);
            std::memcpy(out.scale, o + 40, 12);
            int32_t children;
            std::memcpy(&children, o + 52, 4);
            // Sized to the stored count, so the vector work resembles filling the children.
            out.children.resize(size_t(children));
            std::memcpy(&out.fatherFile, o + 56, 4);
            std::memcpy(&out.fatherPath, o + 60, 8);
            sum += out.position[0];
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PlainLoads)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The files are written before any benchmark runs, so their creation is never timed. They are
    // removed after the run.
    GetFiles();
    const RatioGoal goals[] = {
        {"serialized_read_vs_plain_loads", "BM_EngineBinaryRead", "BM_PlainLoads", "<=", 3.0},
        {"converting_read_vs_binary_read", "BM_EngineConvertingRead", "BM_EngineBinaryRead", "<=", 4.0},
    };
    // The 2 is the number of entries in goals and must change with it.
    int result = RunBenchmarksWithRatios(argc, argv, goals, 2);
    std::remove(GetFiles().binary.c_str());
    std::remove(GetFiles().converting.c_str());
    return result;
}
