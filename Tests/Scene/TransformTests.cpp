/*
 * Tests Transform against glm as the reference for matrices and rotations. It also checks scale
 * classification, change notifications, parenting rules, root-list upkeep, path lookup, sibling
 * order, consistency repair and world-space setters. GlmTRS builds translate × rotate × scale from
 * a transform's local values, and GlmWorld multiplies these from the root down; ExpectMatrixNear
 * then compares the cached world matrix entry by entry. Tests run in SceneTest, so Lights on game
 * objects record message names and int change masks for the notification checks.
 */
#include "SceneTestSupport.h"
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/transform.hpp>
#include <random>

using namespace scenetest;

namespace
{
// With column vectors, scale applies first, then rotation, then translation. glm::quat takes w
// first, while Quaternionf is built in x, y, z, w order.
glm::mat4 GlmTRS(const Transform& t)
{
    const Vector3f& p = t.GetLocalPosition();
    const Quaternionf& q = t.GetLocalRotation();
    const Vector3f& s = t.GetLocalScale();
    return glm::translate(glm::mat4(1.0f), glm::vec3(p.x, p.y, p.z)) *
           glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)) *
           glm::scale(glm::mat4(1.0f), glm::vec3(s.x, s.y, s.z));
}

glm::mat4 GlmWorld(const Transform& t)
{
    // Recurses up to the root; a transform without a parent uses its local matrix as its world
    // matrix.
    return t.GetParent() ? GlmWorld(*t.GetParent()) * GlmTRS(t) : GlmTRS(t);
}

// Ours is read by (row, column) and glm by [column][row], because glm stores columns. The
// tolerance is relative above magnitude 1; for example, a reference entry of 200 allows an error
// of 2e-3.
void ExpectMatrixNear(const Matrix4x4f& ours, const glm::mat4& reference)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float a = ours.Get(r, c);
            float b = reference[c][r];
            EXPECT_LE(std::fabs(a - b), 1e-5f * std::max(1.0f, std::fabs(b)))
                << "row " << r << " column " << c;
        }
}

// A bare transform without a game object. TearDown only destroys game objects, so these are not
// destroyed there.
Transform* NewTransform()
{
    return CreateObject<Transform>();
}
} // namespace

TEST_F(SceneTest, ScaleKindsFollowTheScaleTable)
{
    // The cases show the rules. Equal positive scales other than 1 give 1. Unit scale within a
    // small tolerance gives 0. Unequal scales give 2. An odd number of negative axes gives 6,
    // while an even number gives 2, as {-1, -2, 3} shows.
    struct Case
    {
        Vector3f scale;
        uint8_t kind;
    } cases[] = {{{-1, -1, -1}, 6}, {{2, 2, 2}, 1},   {{1, 1, 1.00005f}, 0}, {{1, 2, 3}, 2},
                 {{1, -2, 3}, 6},   {{-1, -2, 3}, 2}, {{1, 1, 1}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeScaleKind(c.scale), c.kind) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    EXPECT_EQ(CombineScaleKinds(1, 2), 2); // non-uniform wins over uniform
    EXPECT_EQ(CombineScaleKinds(6, 6), 2); // two mirrors cancel
    EXPECT_EQ(CombineScaleKinds(6, 1), 6);
    // The kind is updated when the local scale is set.
    Transform* t = NewTransform();
    t->SetLocalScale({1, 2, 3});
    EXPECT_EQ(t->GetScaleKind(), 2);
}

TEST_F(SceneTest, WorldMatricesOfRandomDeepHierarchiesAgreeWithGlm)
{
    std::mt19937 rng(1234);
    // A fixed seed keeps the hierarchies reproducible. A sign draw below 0.2 flips x, so about a
    // fifth of the levels are mirrored.
    std::uniform_real_distribution<float> pos(-5, 5), scale(0.5f, 2.0f), sign(0, 1), angle(-180, 180);
    for (int trial = 0; trial < 20; ++trial)
    {
        std::vector<Transform*> chain;
        for (int depth = 0; depth < 10; ++depth)
        {
            Transform* t = NewTransform();
            float sx = scale(rng) * (sign(rng) < 0.2f ? -1.0f : 1.0f);
            t->SetLocalTRS({pos(rng), pos(rng), pos(rng)},
                           EulerDegreesToQuaternion({angle(rng), angle(rng), angle(rng)}),
                           {sx, scale(rng), scale(rng)});
            if (!chain.empty())
            {
                // Flags 0 keep the local values, which GlmWorld relies on because it composes the
                // local TRS exactly as set.
                ASSERT_TRUE(t->SetParent(chain.back(), 0));
            }
            chain.push_back(t);
        }
        for (Transform* t : chain)
            ExpectMatrixNear(t->GetLocalToWorldMatrix(), GlmWorld(*t));
        // Change the root; the cached leaf matrix follows.
        chain[0]->SetLocalPosition({pos(rng), pos(rng), pos(rng)});
        // A middle link changes too, so the leaf has to pick up changes from two ancestors.
        chain[3]->SetLocalRotation(EulerDegreesToQuaternion({angle(rng), angle(rng), angle(rng)}));
        ExpectMatrixNear(chain.back()->GetLocalToWorldMatrix(), GlmWorld(*chain.back()));
        Vector3f p = chain.back()->GetPosition();
        glm::vec4 gp = GlmWorld(*chain.back())[3];
        // Position is compared with the translation column of the reference world matrix; y is not
        // checked.
        EXPECT_NEAR(p.x, gp.x, 1e-3f * std::max(1.0f, std::fabs(gp.x)));
        EXPECT_NEAR(p.z, gp.z, 1e-3f * std::max(1.0f, std::fabs(gp.z)));
        // worldToLocal inverts localToWorld.
        Matrix4x4f product = chain.back()->GetWorldToLocalMatrix() * chain.back()->GetLocalToWorldMatrix();
        EXPECT_TRUE(CompareApproximately(product, Matrix4x4f::identity(), 1e-3f));
    }
}

TEST_F(SceneTest, ChainsLongerThanThirtyOneComputeTheirUpperPartFirst)
{
    std::vector<Transform*> chain;
    // 70 levels, each rotated 3 degrees about z and offset, so the leaf turns 210 degrees in total
    // and its matrix depends on every level.
    for (int i = 0; i < 70; ++i)
    {
        Transform* t = NewTransform();
        t->SetLocalTRS({0.1f, 0.2f, 0.0f}, EulerDegreesToQuaternion({0, 0, 3}), {1, 1, 1});
        if (!chain.empty())
            t->SetParent(chain.back(), 0);
        chain.push_back(t);
    }
    ExpectMatrixNear(chain.back()->GetLocalToWorldMatrix(), GlmWorld(*chain.back()));
}

TEST_F(SceneTest, SettingAnUnchangedLocalPositionSendsNothing)
{
    GameObject* go = Make("a");
    Light* light = AddLight(*go);
    Transform* t = go->GetTransform();
    // Opts the transform into sending change messages to its components.
    t->SetWantsChangedMessage(true);
    t->SetLocalPosition({1, 2, 3});
    ASSERT_EQ(light->transformMasks.size(), 1u);
    EXPECT_EQ(light->transformMasks[0] & 0xFF, 0x1);
    t->SetHasChanged(false);
    // Setting the same position again sends nothing and leaves the changed flag cleared.
    t->SetLocalPosition({1, 2, 3});
    EXPECT_EQ(light->transformMasks.size(), 1u);
    EXPECT_FALSE(t->GetHasChanged());
    t->SetLocalScale({2, 2, 2});
    EXPECT_EQ(light->transformMasks.back(), 11);
}

TEST_F(SceneTest, EulerAnglesReadBackInZeroTo360)
{
    Transform* t = NewTransform();
    // A set of -10 degrees reads back as 350.
    t->SetLocalEulerAngles({-10, 0, 0});
    Vector3f e = t->GetLocalEulerAngles();
    EXPECT_NEAR(e.x, 350.0f, 1e-3f);
    EXPECT_NEAR(e.y, 0.0f, 1e-3f);
    EXPECT_NEAR(e.z, 0.0f, 1e-3f);
    // Z, then X, then Y.
    t->SetLocalEulerAngles({30, 40, 50});
    // glm composes right to left, so the Z turn is applied first.
    glm::quat expected = glm::angleAxis(glm::radians(40.0f), glm::vec3(0, 1, 0)) *
                         glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0)) *
                         glm::angleAxis(glm::radians(50.0f), glm::vec3(0, 0, 1));
    Quaternionf q = t->GetLocalRotation();
    EXPECT_TRUE(
        CompareRotationApproximately(q, Quaternionf(expected.x, expected.y, expected.z, expected.w), 1e-5f));
    e = t->GetLocalEulerAngles();
    EXPECT_NEAR(e.x, 30, 1e-3f);
    EXPECT_NEAR(e.y, 40, 1e-3f);
    EXPECT_NEAR(e.z, 50, 1e-3f);
}

TEST_F(SceneTest, QuietSettersWaitForSendPendingChanges)
{
    GameObject* parent = Make("p");
    GameObject* child = Make("c", parent);
    Light* light = AddLight(*child);
    Transform* ct = child->GetTransform();
    ct->SetWantsChangedMessage(true);
    // Flushes the changes made by creation and parenting, then clears the record so only the quiet
    // setters below are counted.
    parent->GetTransform()->SendPendingChanges();
    light->transformMasks.clear();

    ct->SetLocalPositionWithoutNotification({0, 0, 1e-6f}); // within 1e-10 squared: skipped
    EXPECT_EQ(ct->GetPendingChanges(), 0);
    ct->SetLocalPositionWithoutNotification({0, 0, 1});
    ct->SetLocalScaleWithoutNotification({2, 2, 2});
    EXPECT_TRUE(light->transformMasks.empty());
    // Flushing from the parent delivers the child's accumulated changes as one message.
    parent->GetTransform()->SendPendingChanges();
    ASSERT_EQ(light->transformMasks.size(), 1u);
    EXPECT_EQ(light->transformMasks[0], 0x9); // position and scale, without the ancestor bit
    // The pending bits are cleared once they are sent.
    EXPECT_EQ(ct->GetPendingChanges(), 0);
    EXPECT_FLOAT_EQ(ct->GetPosition().z, 1.0f);
}

TEST_F(SceneTest, SetParentOntoADescendantIsRefused)
{
    GameObject* a = Make("a");
    GameObject* b = Make("b", a);
    GameObject* c = Make("c", b);
    // Refused when the new parent is the transform itself or any of its descendants; the hierarchy
    // stays unchanged.
    EXPECT_FALSE(a->GetTransform()->SetParent(c->GetTransform()));
    EXPECT_FALSE(a->GetTransform()->SetParent(a->GetTransform()));
    EXPECT_EQ(a->GetTransform()->GetParent(), nullptr);
    EXPECT_EQ(c->GetTransform()->GetParent(), b->GetTransform());
    EXPECT_EQ(a->GetTransform()->GetChildCount(), 1);
    EXPECT_TRUE(b->GetTransform()->SetParent(a->GetTransform())); // same parent: true, nothing changes
}

TEST_F(SceneTest, SetParentKeepingTheWorldPoseTellsBothParentsOnce)
{
    GameObject* oldParent = Make("old");
    GameObject* newParent = Make("new");
    GameObject* child = Make("child", oldParent);
    Light* oldLight = AddLight(*oldParent);
    Light* newLight = AddLight(*newParent);
    Light* childLight = AddLight(*child);
    oldParent->GetTransform()->SetLocalTRS({1, 2, 3}, EulerDegreesToQuaternion({10, 20, 30}), {2, 2, 2});
    newParent->GetTransform()->SetLocalTRS({-4, 0, 5}, EulerDegreesToQuaternion({0, 90, 0}), {1, 3, 1});
    child->GetTransform()->SetLocalTRS({1, 1, 1}, EulerDegreesToQuaternion({5, 0, 0}), {1, 1, 1});
    Vector3f position = child->GetTransform()->GetPosition();
    Quaternionf rotation = child->GetTransform()->GetRotation();

    // With kSetParentKeepWorldPose the local values are rewritten so that the world position and
    // rotation match those from before.
    ASSERT_TRUE(child->GetTransform()->SetParent(newParent->GetTransform(), kSetParentKeepWorldPose));
    EXPECT_TRUE(CompareApproximately(child->GetTransform()->GetPosition(), position, 1e-4f));
    EXPECT_TRUE(CompareRotationApproximately(child->GetTransform()->GetRotation(), rotation, 1e-5f));
    // Counts how often a message name appears in a Light's record.
    auto count = [](const Light* l, const char* name)
    { return std::count(l->received.begin(), l->received.end(), std::string(name)); };
    // Each parent gets one children-changed message, and the child gets one message before and one
    // after the change.
    EXPECT_EQ(count(oldLight, "OnTransformChildrenChanged"), 1);
    EXPECT_EQ(count(newLight, "OnTransformChildrenChanged"), 1);
    EXPECT_EQ(count(childLight, "OnBeforeTransformParentChanged"), 1);
    EXPECT_EQ(count(childLight, "OnTransformParentChanged"), 1);
    EXPECT_EQ(newParent->GetTransform()->GetChild(0), child->GetTransform());
    EXPECT_EQ(oldParent->GetTransform()->GetChildCount(), 0);
}

TEST_F(SceneTest, KeepingTheWorldPoseUnderAScaledParentKeepsTheLossyScale)
{
    GameObject* parent = Make("p");
    GameObject* child = Make("c");
    parent->GetTransform()->SetLocalScale({2, 4, 8});
    child->GetTransform()->SetLocalScale({3, 3, 3});
    // Default flags keep the world pose. The local scale becomes 3 divided per axis by the
    // parent's scale (3/2, 3/4, 3/8), and the lossy scale stays 3.
    ASSERT_TRUE(child->GetTransform()->SetParent(parent->GetTransform()));
    EXPECT_TRUE(
        CompareApproximately(child->GetTransform()->GetLocalScale(), Vector3f(1.5f, 0.75f, 0.375f), 1e-5f));
    EXPECT_TRUE(CompareApproximately(child->GetTransform()->GetLossyScale(), Vector3f(3, 3, 3), 1e-4f));
}

// Every parentless game object from Make is in m_Roots. Parenting removes it from the list, and
// setting a nullptr parent adds it back.
TEST_F(SceneTest, RootsJoinAndLeaveTheSceneRootList)
{
    GameObject* a = Make("a");
    GameObject* b = Make("b");
    EXPECT_EQ(m_Roots.Count(), 2);
    b->GetTransform()->SetParent(a->GetTransform());
    EXPECT_EQ(m_Roots.Count(), 1);
    EXPECT_EQ(m_Roots.First(), a->GetTransform());
    b->GetTransform()->SetParent(nullptr);
    EXPECT_EQ(m_Roots.Count(), 2);
}

TEST_F(SceneTest, FindFollowsNamesDotDotAndRootPaths)
{
    GameObject* root = Make("root");
    GameObject* a = Make("a", root);
    GameObject* a2 = Make("a", root);
    GameObject* b = Make("b", root);
    GameObject* deep = Make("deep", a2);
    Transform* rt = root->GetTransform();
    // ".." steps up to the parent.
    EXPECT_EQ(rt->Find("a/../b"), b->GetTransform());
    EXPECT_EQ(rt->Find("a/deep"), deep->GetTransform()); // the first "a" fails deeper, the second one matches
    EXPECT_EQ(rt->Find(""), rt);
    EXPECT_EQ(rt->Find("missing"), nullptr);
    EXPECT_EQ(a->GetTransform()->Find(".."), rt);
    // A leading slash starts from the scene root, whose own name must match the first segment.
    EXPECT_EQ(a->GetTransform()->Find("/root/b"), b->GetTransform());
    EXPECT_EQ(rt->Find("A"), nullptr); // exact match only
}

TEST_F(SceneTest, SiblingOrderAndDetachChildren)
{
    GameObject* p = Make("p");
    GameObject* c0 = Make("c0", p);
    GameObject* c1 = Make("c1", p);
    GameObject* c2 = Make("c2", p);
    Light* light = AddLight(*c2);
    c2->GetTransform()->SetWantsChangedMessage(true);
    c2->GetTransform()->SetAsFirstSibling();
    EXPECT_EQ(c2->GetTransform()->GetSiblingIndex(), 0);
    EXPECT_EQ(c0->GetTransform()->GetSiblingIndex(), 1);
    // A move within the sibling list sets bit 0x80 in the change mask.
    EXPECT_EQ(light->transformMasks.back() & 0x80, 0x80);
    c2->GetTransform()->SetAsLastSibling();
    EXPECT_EQ(c2->GetTransform()->GetSiblingIndex(), 2);
    size_t before = light->transformMasks.size();
    c2->GetTransform()->SetSiblingIndex(99); // clamped: already last
    EXPECT_EQ(light->transformMasks.size(), before);

    p->GetTransform()->SetLocalPosition({5, 0, 0});
    // Children keep their world pose: c1 sat at x 5 through its parent and stays there as a root.
    p->GetTransform()->DetachChildren();
    EXPECT_EQ(p->GetTransform()->GetChildCount(), 0);
    EXPECT_FLOAT_EQ(c1->GetTransform()->GetPosition().x, 5.0f);
    EXPECT_EQ(c1->GetTransform()->GetParent(), nullptr);
}

TEST_F(SceneTest, CheckConsistencyRepairsChildLists)
{
    Transform* parent = NewTransform();
    Transform* child = NewTransform();
    Transform* stranger = NewTransform();
    Transform* strangerParent = NewTransform();
    // The internal setters link only one side, so the test can build inconsistent states by hand.
    child->SetParentInternal(parent);
    stranger->SetParentInternal(strangerParent);
    // The list now holds child twice, a transform that has another parent, and a null entry. The
    // repair keeps one entry for child and logs one message for each of the other problems.
    parent->GetChildrenInternal().push_back(child);
    parent->GetChildrenInternal().push_back(child);
    parent->GetChildrenInternal().push_back(stranger);
    parent->GetChildrenInternal().push_back(nullptr);
    LogCapture log;
    parent->CheckConsistency();
    ASSERT_EQ(parent->GetChildCount(), 1);
    EXPECT_EQ(parent->GetChild(0), child);
    EXPECT_EQ(log.Count("linked multiple times"), 1);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child has another parent"), 1);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child can't be loaded"), 1);

    // Missing from its parent's list: appended; non-finite values become 0.
    Transform* orphan = NewTransform();
    orphan->SetParentInternal(parent);
    // The rotation {0, 0, 0, 2} is not unit length, and the check normalizes it to identity. The
    // NaN and infinity in the position become 0.
    orphan->SetLocalTRSInternal({NAN, 1, INFINITY}, {0, 0, 0, 2}, {1, 1, 1});
    orphan->CheckConsistency();
    EXPECT_EQ(parent->GetChildCount(), 2);
    EXPECT_EQ(orphan->GetLocalPosition(), Vector3f(0, 1, 0));
    EXPECT_EQ(orphan->GetLocalRotation(), Quaternionf(0, 0, 0, 1));
}

TEST_F(SceneTest, WorldSettersAndRotations)
{
    GameObject* p = Make("p");
    GameObject* c = Make("c", p);
    p->GetTransform()->SetLocalTRS({1, 0, 0}, EulerDegreesToQuaternion({0, 90, 0}), {2, 2, 2});
    // World setters convert through the rotated, scaled parent, so reading back gives the same
    // world values.
    c->GetTransform()->SetPosition({3, 4, 5});
    EXPECT_TRUE(CompareApproximately(c->GetTransform()->GetPosition(), Vector3f(3, 4, 5), 1e-4f));
    Quaternionf target = EulerDegreesToQuaternion({10, 20, 30});
    c->GetTransform()->SetRotation(target);
    EXPECT_TRUE(CompareRotationApproximately(c->GetTransform()->GetRotation(), target, 1e-5f));
    Vector3f world(1, 2, 3);
    EXPECT_TRUE(CompareApproximately(
        c->GetTransform()->InverseTransformPoint(c->GetTransform()->TransformPoint(world)), world, 1e-4f));
    c->GetTransform()->RotateAround({0, 0, 0}, 1.0f); // a zero axis does nothing
    EXPECT_TRUE(CompareRotationApproximately(c->GetTransform()->GetRotation(), target, 1e-5f));
    Quaternionf before = c->GetTransform()->GetRotation();
    // The turn about a nonzero axis is applied after the existing world rotation, so the result is
    // the angle-axis quaternion times the previous rotation.
    c->GetTransform()->RotateAround({0, 1, 0}, kHalfPI);
    Quaternionf expected = AngleAxisToQuaternion(kHalfPI, {0, 1, 0}) * before;
    EXPECT_TRUE(CompareRotationApproximately(c->GetTransform()->GetRotation(), expected, 1e-5f));
}
