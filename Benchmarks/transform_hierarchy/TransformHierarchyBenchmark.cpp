// World matrices of a transform hierarchy after its roots move, beside a flat GLM baseline that composes the
// same TRS matrices in parent-before-child order; and native message delivery to components that do not
// handle the message, beside a loop of bit tests.
#include "Common/RatioReport.h"
#include "Core/Object/ObjectStore.h"
#include "Scene/GameObject.h"
#include "Scene/MessageHandlerTable.h"
#include "Scene/SceneClasses.h"
#include "Scene/Transform.h"
#include "Serialization/SerializationClasses.h"
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/transform.hpp>
#include <random>
#include <vector>

namespace
{
// 100000 transforms in chains of 8 give exactly 12500 chains, so every pose is used by both
// hierarchy benchmarks.
constexpr int kTransformCount = 100000;
constexpr int kDepth = 8;
constexpr int kChainCount = kTransformCount / kDepth;

void InitializeEngineClasses()
{
    // The static flag lets each benchmark call this while registration runs only once per process:
    // classes are registered, then initialized, and the message handler table is built last.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterSerializationClasses();
    RegisterSceneClasses();
    InitializeAllClasses();
    BuildMessageHandlerTable();
}

struct LocalPose
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

// The same poses for both sides: chain c, level d.
std::vector<LocalPose> MakePoses()
{
    // The fixed seed gives both hierarchy benchmarks the same poses, since each calls MakePoses;
    // angles span roughly minus pi to pi.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> pos(-2, 2), scale(0.8f, 1.25f), angle(-3.14f, 3.14f);
    std::vector<LocalPose> poses(kTransformCount);
    for (LocalPose& p : poses)
    {
        p.position = {pos(rng), pos(rng), pos(rng)};
        p.rotation = EulerToQuaternion({angle(rng), angle(rng), angle(rng)});
        p.scale = {scale(rng), scale(rng), scale(rng)};
    }
    return poses;
}

void BM_TransformHierarchy(benchmark::State& state)
{
    InitializeEngineClasses();
    std::vector<LocalPose> poses = MakePoses();
    std::vector<Transform*> roots(kChainCount), leaves(kChainCount);
    std::vector<Transform*> all;
    all.reserve(kTransformCount);
    for (int c = 0; c < kChainCount; ++c)
    {
        Transform* parent = nullptr;
        for (int d = 0; d < kDepth; ++d)
        {
            // Pose index c * kDepth + d: chain 2, level 3 is pose 19, the same slot the baseline
            // gives that node.
            const LocalPose& p = poses[size_t(c * kDepth + d)];
            Transform* t = CreateObject<Transform>();
            t->SetLocalTRS(p.position, p.rotation, p.scale);
            // Level 0 becomes the chain's root; each deeper level is parented to the node created
            // just before it.
            if (parent)
                t->SetParent(parent, 0);
            else
                roots[size_t(c)] = t;
            parent = t;
            all.push_back(t);
        }
        // After the inner loop, parent holds the level-7 node, the chain's leaf.
        leaves[size_t(c)] = parent;
    }
    float offset = 0;
    for (auto _ : state)
    {
        // The offset grows every iteration, so each pass sets new root positions and no earlier
        // result matches.
        offset += 0.001f;
        for (int c = 0; c < kChainCount; ++c)
        {
            // Each root gets its original pose moved along x by offset, as in the baseline.
            Vector3f p = poses[size_t(c * kDepth)].position;
            p.x += offset;
            roots[size_t(c)]->SetLocalPosition(p);
        }
        float sum = 0;
        // Only the 12500 leaves are read; the baseline reads the matching entry [3][0] of each
        // leaf's world matrix.
        for (Transform* leaf : leaves)
            sum += leaf->GetLocalToWorldMatrix().m[12];
        benchmark::DoNotOptimize(sum);
    }
    // Items count all 100000 transforms, not just the leaves read, so the rate compares with the
    // baseline's.
    state.SetItemsProcessed(state.iterations() * kTransformCount);
    // Every created transform is destroyed after timing.
    for (Transform* t : all)
        DestroySingleObject(t);
}

void BM_FlatGlmBaseline(benchmark::State& state)
{
    std::vector<LocalPose> poses = MakePoses();
    // Parent-before-child order: chain by chain, top down; parent index -1 for roots.
    std::vector<int> parentIndex(kTransformCount);
    // A node's parent is the previous index in its chain: chain 1, level 3 is index 11 with parent
    // 10, and index 8 is a root (-1).
    for (int c = 0; c < kChainCount; ++c)
        for (int d = 0; d < kDepth; ++d)
            parentIndex[size_t(c * kDepth + d)] = d == 0 ? -1 : c * kDepth + d - 1;
    std::vector<glm::vec3> position(kTransformCount), scale(kTransformCount);
    std::vector<glm::quat> rotation(kTransformCount);
    for (int i = 0; i < kTransformCount; ++i)
    {
        const LocalPose& p = poses[size_t(i)];
        position[size_t(i)] = {p.position.x, p.position.y, p.position.z};
        // glm::quat takes w first, then x, y, z.
        rotation[size_t(i)] = glm::quat(p.rotation.w, p.rotation.x, p.rotation.y, p.rotation.z);
        scale[size_t(i)] = {p.scale.x, p.scale.y, p.scale.z};
    }
    std::vector<glm::mat4> world(kTransformCount);
    float offset = 0;
    for (auto _ : state)
    {
        offset += 0.001f;
        // Only the level-0 entries move, each restarting from its original pose plus the offset.
        for (int c = 0; c < kChainCount; ++c)
            position[size_t(c * kDepth)].x = poses[size_t(c * kDepth)].position.x + offset;
        // Ascending i always visits a parent (index i - 1) before its child, so world[parent]
        // already holds this iteration's value; all 100000 matrices are recomposed as translate
        // times rotate times scale.
        for (int i = 0; i < kTransformCount; ++i)
        {
            glm::mat4 local = glm::translate(glm::mat4(1.0f), position[size_t(i)]) *
                              glm::mat4_cast(rotation[size_t(i)]) *
                              glm::scale(glm::mat4(1.0f), scale[size_t(i)]);
            int parent = parentIndex[size_t(i)];
            world[size_t(i)] = parent < 0 ? local : world[size_t(parent)] * local;
        }
        float sum = 0;
        for (int c = 0; c < kChainCount; ++c)
            sum += world[size_t(c * kDepth + kDepth - 1)][3][0];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTransformCount);
}

constexpr int kComponentCount = 8;

void BM_SendMessageAnyUnhandled(benchmark::State& state)
{
    InitializeEngineClasses();
    GameObject* go = CreateObject<GameObject>();
    std::vector<Transform*> components;
    for (int i = 0; i < kComponentCount; ++i)
    {
        // Delivery is measured, not the component rules: the list is filled directly.
        Transform* t = CreateObject<Transform>();
        // Each entry pairs Transform's class ID with the component pointer, so all 8 components
        // are of one class.
        go->GetComponentListInternal().push_back({Transform::kClassID, ImmediatePtr<Component>(t)});
        components.push_back(t);
    }
    MessageData data;
    for (auto _ : state)
    {
        // Timed: one delivery of the collision message to the 8 components.
        go->SendMessageAny(Messages::kOnCollisionEnter, data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kComponentCount);
    // The list is emptied before the components are destroyed, so the game object holds no
    // pointers to destroyed components.
    go->GetComponentListInternal().clear();
    for (Transform* t : components)
        DestroySingleObject(t);
    DestroySingleObject(go);
}

// The least possible work: one bit test per (class ID, pointer) pair of a flat array.
void BM_BitTestBaseline(benchmark::State& state)
{
    InitializeEngineClasses();
    // Eight entries with null pointers: only the class ID is tested, matching the eight Transforms
    // of the delivery benchmark.
    std::vector<std::pair<int32_t, void*>> list(kComponentCount, {Transform::kClassID, nullptr});
    const int32_t messageID = Messages::kOnCollisionEnter.messageID;
    int hits = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (ClassHandlesMessage(list[i].first, messageID))
                ++hits;
        // hits stays observable, so the loop of tests cannot be dropped.
        benchmark::DoNotOptimize(hits);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kComponentCount);
}

// The hierarchy pair reports in milliseconds; the message pair keeps the default unit.
BENCHMARK(BM_TransformHierarchy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatGlmBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendMessageAnyUnhandled);
BENCHMARK(BM_BitTestBaseline);
} // namespace

int main(int argc, char** argv)
{
    // Each goal names a ratio, the measured benchmark, its baseline, a comparison and a bound of
    // 2.0.
    const RatioGoal goals[] = {
        {"transform_hierarchy_vs_flat_glm", "BM_TransformHierarchy", "BM_FlatGlmBaseline", "<=", 2.0},
        {"send_message_unhandled_vs_bit_tests", "BM_SendMessageAnyUnhandled", "BM_BitTestBaseline",
         "<=", 2.0},
    };
    // The goal count comes from the array size, so adding a goal needs no other change.
    return RunBenchmarksWithRatios(argc, argv, goals, int(sizeof(goals) / sizeof(goals[0])));
}
