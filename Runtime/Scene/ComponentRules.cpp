/*
 * Keeps a fixed table of each component class's own required and conflicting classes, filled once
 * on first use. Queries are answered by merging the table entries of a class and all of its
 * registered bases. GetComponentRules caches each merged result per class ID for the rest of the
 * run and returns references into that cache. AllowsMultipleComponents is a separate flat list
 * that matches the exact class only, with no inheritance.
 */
#include "Scene/ComponentRules.h"
#include "Core/Object/ClassRegistry.h"
#include <algorithm>
#include <initializer_list>
#include <map>

namespace
{
// Class IDs used only as keys and values of the rule table below.
enum : int32_t
{
    kTransform = 4,
    kRenderer = 25,
    kParticleAnimator = 12,
    kEllipsoidParticleEmitter = 15,
    kWorldParticleCollider = 76,
    kParticleSystem = 198,
    kParticleSystemRenderer = 199,
    kCamera = 20,
    kLight = 108,
    kGUIElement = 133,
    kAudioSource = 82,
    kAudioListener = 81,
    kAudioReverbZone = 167,
    kHalo = 122,
    kMeshFilter = 33,
    kSpriteRenderer = 212,
    kMeshRenderer = 23,
    kTextMesh = 102,
    kRigidbody = 54,
    kCollider = 56,
    kJoint = 57,
    kConstantForce = 75,
    kRigidbody2D = 50,
    kCollider2D = 53,
    kJoint2D = 230,
    kConstantForce2D = 247,
    kPhysicsUpdateBehaviour2D = 246,
    kEffector2D = 248,
    kAudioBehaviour = 180,
    kFlareLayer = 124,
    kGUILayer = 92,
    kCanvas = 223,
    kRectTransform = 224,
    kCloth = 183,
    kSkinnedMeshRenderer = 137,
};

struct OwnRule
{
    std::vector<int32_t> requires_;
    std::vector<int32_t> conflicts;
};

const std::map<int32_t, OwnRule>& OwnRules()
{
    static const std::map<int32_t, OwnRule> rules = []
    {
        std::map<int32_t, OwnRule> r;
        // add gives every listed class a copy of the same rule; a class named in two calls keeps
        // only the later rule, because r[k] is overwritten.
        auto add = [&r](std::initializer_list<int32_t> classes, std::vector<int32_t> requires_,
                        std::vector<int32_t> conflicts)
        {
            for (int32_t k : classes)
                r[k] = OwnRule{requires_, conflicts};
        };
        add({kRenderer, kParticleAnimator, kEllipsoidParticleEmitter, kWorldParticleCollider, kParticleSystem,
             kParticleSystemRenderer, kCamera, kLight, kGUIElement, kAudioSource, kAudioListener,
             kAudioReverbZone, kHalo},
            {kTransform}, {});
        add({kMeshFilter}, {kTransform}, {kTextMesh, kSpriteRenderer});
        add({kSpriteRenderer}, {kTransform}, {kMeshFilter, kMeshRenderer});
        add({kMeshRenderer}, {}, {kSpriteRenderer});
        add({kTextMesh}, {kTransform, kMeshRenderer}, {kMeshFilter});
        add({kRigidbody, kCollider}, {kTransform}, {kRigidbody2D, kCollider2D, kJoint2D});
        add({kJoint, kConstantForce}, {kRigidbody}, {kRigidbody2D, kCollider2D, kJoint2D});
        add({kRigidbody2D, kCollider2D}, {kTransform}, {kRigidbody, kCollider, kJoint, kConstantForce});
        add({kJoint2D}, {kTransform, kRigidbody2D}, {kRigidbody, kCollider, kJoint, kConstantForce});
        add({kConstantForce2D}, {kRigidbody2D}, {});
        add({kPhysicsUpdateBehaviour2D}, {}, {kRigidbody, kCollider, kJoint});
        // Effector2D lists itself as a conflict, so Schedule refuses a second Effector2D-derived
        // component through the conflict check rather than through the multiple-component check.
        add({kEffector2D}, {}, {kRigidbody, kCollider, kEffector2D});
        add({169, 168, 170, 164, 165, 166}, {kAudioBehaviour}, {});
        add({kFlareLayer, kGUILayer}, {kCamera}, {});
        add({kCanvas}, {kRectTransform}, {});
        add({kCloth}, {kTransform, kSkinnedMeshRenderer}, {});
        return r;
    }();
    return rules;
}

// Keeps the first position of a repeated ID, so a requirement inherited from a base keeps its
// place ahead of the class's own.
void AppendUnique(std::vector<int32_t>& to, const std::vector<int32_t>& from)
{
    for (int32_t k : from)
        if (std::find(to.begin(), to.end(), k) == to.end())
            to.push_back(k);
}
} // namespace

const ComponentRequirements& GetComponentRules(int32_t classID)
{
    // The cache is never cleared, and std::map keeps element addresses stable across inserts, so
    // returned references stay valid.
    static std::map<int32_t, ComponentRequirements> cache;
    auto found = cache.find(classID);
    if (found != cache.end())
        return found->second;
    // Base classes first, so that the inherited requirements come before the class's own.
    std::vector<int32_t> chain;
    // The walk stops at a negative or unregistered ID; class 0 is the last one taken, whatever its
    // base reports.
    for (int32_t k = classID; k >= 0 && IsClassRegistered(k); k = GetBaseClassID(k))
    {
        chain.push_back(k);
        if (k == 0)
            break;
    }
    // An unregistered class still gets its own table entry, if it has one.
    if (chain.empty())
        chain.push_back(classID);
    ComponentRequirements result;
    // Example: if base B requires Transform and its derived class D requires Transform and X,
    // walking root first gives D a requires_ of [Transform, X].
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        auto own = OwnRules().find(*it);
        if (own == OwnRules().end())
            continue;
        AppendUnique(result.requires_, own->second.requires_);
        AppendUnique(result.conflicts, own->second.conflicts);
    }
    return cache.emplace(classID, std::move(result)).first->second;
}

bool AllowsMultipleComponents(int32_t classID)
{
    static const int32_t kMultiple[] = {45,  58,  59,  60,  61,  64,  65,  68,  82,  114, 135, 136, 138, 144,
                                        145, 148, 153, 191, 231, 232, 233, 234, 235, 247, 254, 255, 256, 257};
    // A linear search over the fixed list; a class derived from a listed class is not matched.
    return std::find(std::begin(kMultiple), std::end(kMultiple), classID) != std::end(kMultiple);
}
