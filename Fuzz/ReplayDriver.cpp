// Without libFuzzer, a fuzz target is linked with this driver: it feeds every file of the given folders
// (or the given files) to the target once, so the seed corpus and every crash reproducer stay regression tests.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int RunOne(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 1;
}

int main(int argc, char** argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i)
    {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(p))
                if (entry.is_regular_file())
                    count += RunOne(entry.path());
        }
        else if (std::filesystem::exists(p))
            count += RunOne(p);
    }
    printf("replayed %d inputs\n", count);
    // An empty or missing corpus is a broken test, not a pass.
    return count > 0 ? 0 : 1;
}
