// ObjectIDMap beside std::unordered_map and absl::flat_hash_map on one million instance IDs, and the
// derivation test beside a virtual-call baseline.
#include "Common/RatioReport.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectIDMap.h"
#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
// One million and change (1,048,576) keys; every benchmark below reports items as iterations ×
// kCount, so the per-item rates of the three maps compare directly.
constexpr int kCount = 1 << 20;

// Run-time IDs count down by two from -12, file IDs are positive even numbers: mix both, shuffled.
const std::vector<int32_t>& Keys()
{
    // Built once, on first call. Even i gives 2 + 2i and odd i gives -12 - 2i, so i = 0, 1, 2, 3
    // yield 2, -14, 6, -18: every key is even and none repeats. The fixed seed makes the shuffled
    // order the same in every run and for every map.
    static const std::vector<int32_t> keys = [] {
        std::vector<int32_t> k;
        k.reserve(kCount);
        for (int i = 0; i < kCount; ++i)
            k.push_back(i % 2 ? -12 - 2 * i : 2 + 2 * i);
        std::shuffle(k.begin(), k.end(), std::mt19937(42));
        return k;
    }();
    return keys;
}

const std::vector<int32_t>& MissingKeys()
{
    static const std::vector<int32_t> keys = [] {
        // Adding one to an even key gives an odd one (2 → 3, -14 → -13), so every lookup here
        // misses. The keys keep the same shuffled order as the hits.
        std::vector<int32_t> k = Keys();
        for (int32_t& key : k)
            key += 1; // odd IDs are never handed out
        return k;
    }();
    return keys;
}

Object* ValueFor(int32_t key)
{
    // A made-up pointer that is only stored and summed here. The key is taken as unsigned and
    // shifted left by four, so -14 becomes 0xFFFFFFF2 << 4. Distinct keys give distinct values,
    // and no key is zero, so no value is null.
    return reinterpret_cast<Object*>(uintptr_t(uint32_t(key)) << 4);
}

// The three wrappers share one Insert/Find/Erase shape, so each benchmark template compiles one
// loop per container. Find answers nullptr on a miss, and Insert on a key already present
// overwrites its value.
struct EngineMap
{
    ObjectIDMap map;
    void Insert(int32_t k, Object* v) { map.Insert(k, v); }
    Object* Find(int32_t k) const { return map.Find(k); }
    void Erase(int32_t k) { map.Erase(k); }
};
struct StdMap
{
    std::unordered_map<int32_t, Object*> map;
    void Insert(int32_t k, Object* v) { map[k] = v; }
    Object* Find(int32_t k) const
    {
        auto it = map.find(k);
        return it == map.end() ? nullptr : it->second;
    }
    void Erase(int32_t k) { map.erase(k); }
};
struct AbslMap
{
    absl::flat_hash_map<int32_t, Object*> map;
    void Insert(int32_t k, Object* v) { map[k] = v; }
    Object* Find(int32_t k) const
    {
        auto it = map.find(k);
        return it == map.end() ? nullptr : it->second;
    }
    void Erase(int32_t k) { map.erase(k); }
};

template <class Map> void BM_Insert(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A fresh map each iteration, so the timing includes growth from empty and the destructor
        // at the end of the body.
        Map m;
        for (int32_t k : Keys())
            m.Insert(k, ValueFor(k));
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <class Map> Map& Filled()
{
    // One heap map per map type, built on first use and never freed. Both lookup benchmarks share
    // it, and it is built before their timing loop starts.
    static Map* m = [] {
        auto* filled = new Map();
        for (int32_t k : Keys())
            filled->Insert(k, ValueFor(k));
        return filled;
    }();
    return *m;
}

template <class Map> void BM_LookupHit(benchmark::State& state)
{
    const Map& m = Filled<Map>();
    for (auto _ : state)
    {
        // Summing the returned pointers keeps every Find live through DoNotOptimize. Misses add
        // zero.
        uintptr_t sum = 0;
        for (int32_t k : Keys())
            sum += uintptr_t(m.Find(k));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <class Map> void BM_LookupMiss(benchmark::State& state)
{
    const Map& m = Filled<Map>();
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (int32_t k : MissingKeys())
            sum += uintptr_t(m.Find(k));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <class Map> void BM_Erase(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Only the erase loop is timed. The emptied map's destruction at the end of the body still
        // falls inside the timed part.
        state.PauseTiming();
        Map m;
        for (int32_t k : Keys())
            m.Insert(k, ValueFor(k));
        state.ResumeTiming();
        for (int32_t k : Keys())
            m.Erase(k);
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK_TEMPLATE(BM_Insert, EngineMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Insert, StdMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Insert, AbslMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_LookupHit, EngineMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_LookupHit, StdMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_LookupHit, AbslMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_LookupMiss, EngineMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_LookupMiss, StdMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_LookupMiss, AbslMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Erase, EngineMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Erase, StdMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Erase, AbslMap)->Unit(benchmark::kMillisecond);

// The derivation test reads the class ID from a word and tests one bit; the baseline asks a virtual
// function. Both answer the same question for a spread of class IDs.
struct TypeBase
{
    virtual ~TypeBase() = default;
    virtual bool IsDerivedFromComponent() const = 0;
};
struct TypeA : TypeBase
{
    bool IsDerivedFromComponent() const override { return true; }
};
struct TypeB : TypeBase
{
    bool IsDerivedFromComponent() const override { return false; }
};

void BM_DerivationBitTest(benchmark::State& state)
{
    // Mark every even ID as derived from 2 (what the matrix answers does not change the cost).
    for (int i = 0; i < kClassIDCount; i += 2)
    {
        // Row i, column 2 of a square bit matrix of kClassIDCount × kClassIDCount bits, packed
        // into 32-bit words: bit 69 would be word 2 (69 >> 5), bit 5 (69 & 31). The bits stay set
        // for the rest of the process, and setting them again is harmless.
        uint32_t bit = uint32_t(i) * kClassIDCount + 2;
        gDerivationMatrix[bit >> 5] |= 1u << (bit & 31);
    }
    // Every ID is below kClassIDCount, which keeps the unchecked test inside the matrix. Both
    // derivation benchmarks draw 4096 values from seed 7.
    std::vector<uint32_t> ids(4096);
    std::mt19937 rng(7);
    for (uint32_t& id : ids)
        id = rng() % kClassIDCount;
    for (auto _ : state)
    {
        int count = 0;
        for (uint32_t id : ids)
            count += IsClassDerivedFromUnchecked(id, 2);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
}

void BM_DerivationVirtualCall(benchmark::State& state)
{
    TypeA a;
    TypeB b;
    std::vector<const TypeBase*> objects(4096);
    std::mt19937 rng(7);
    for (const TypeBase*& o : objects)
        o = (rng() % 2) ? static_cast<const TypeBase*>(&a) : &b;
    for (auto _ : state)
    {
        int count = 0;
        for (const TypeBase* o : objects)
            count += o->IsDerivedFromComponent();
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(objects.size()));
}
BENCHMARK(BM_DerivationBitTest);
BENCHMARK(BM_DerivationVirtualCall);
} // namespace

int main(int argc, char** argv)
{
    // Each line prints ours / reference time against the goal, so 1.3 allows up to 1.3 times
    // absl's time. The strings must match the registered names exactly, or TimeOf finds nothing
    // and the line prints n/a.
    const RatioGoal goals[] = {
        {"objectidmap_lookup_hit_vs_absl", "BM_LookupHit<EngineMap>", "BM_LookupHit<AbslMap>", "<=", 1.3},
        {"objectidmap_lookup_miss_vs_absl", "BM_LookupMiss<EngineMap>", "BM_LookupMiss<AbslMap>", "<=", 1.3},
        {"objectidmap_lookup_hit_vs_std", "BM_LookupHit<EngineMap>", "BM_LookupHit<StdMap>", "<=", 0.5},
        {"objectidmap_lookup_miss_vs_std", "BM_LookupMiss<EngineMap>", "BM_LookupMiss<StdMap>", "<=", 0.5},
        {"objectidmap_insert_vs_absl", "BM_Insert<EngineMap>", "BM_Insert<AbslMap>", "<=", 2.0},
        {"objectidmap_erase_vs_absl", "BM_Erase<EngineMap>", "BM_Erase<AbslMap>", "<=", 2.0},
        {"derivation_bit_vs_virtual_call", "BM_DerivationBitTest", "BM_DerivationVirtualCall", "<=", 1.0},
    };
    return RunBenchmarksWithRatios(argc, argv, goals, int(sizeof(goals) / sizeof(goals[0])));
}
