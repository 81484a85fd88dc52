/*
 * Tests how a behaviour list orders and changes its members. Members are walked by ascending
 * execution order, with ties kept in the order they joined. Each list kind calls only its own
 * update method. Nodes that leave or are destroyed during a walk are skipped, and nodes that join
 * during a walk wait for the next one. ListedBehaviour logs "phase:name" on every call and can run
 * a callback inside it, which lets a test change the list while it is being walked.
 */
#include "Scene/Behaviour.h"
#include "Scene/BehaviourList.h"
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A behaviour that records its update calls by name and may run an action inside them.
class ListedBehaviour : public Behaviour
{
public:
    // The node is built with its owning behaviour, so the list can get from a stored node back to
    // the behaviour.
    ListedBehaviour(std::string name, std::vector<std::string>& log)
        : Behaviour(kMemBaseObject, CreationMode::Normal), node(*this), m_Name(std::move(name)), m_Log(log)
    {
    }
    void Update() override { Run("U"); }
    void FixedUpdate() override { Run("F"); }
    void LateUpdate() override { Run("L"); }

    BehaviourListNode node;
    std::function<void()> duringUpdate;

private:
    // The log entry is written before the callback runs, so a member that unlinks something during
    // its turn still shows up in the result.
    void Run(const char* phase)
    {
        m_Log.push_back(std::string(phase) + ":" + m_Name);
        if (duringUpdate)
            duringUpdate();
    }
    std::string m_Name;
    std::vector<std::string>& m_Log;
};

struct BehaviourListTest : ::testing::Test
{
    // The behaviour is owned by members, and only its node is linked into the list; the returned
    // reference stays valid until that unique_ptr is reset.
    ListedBehaviour& Add(const std::string& name, int32_t order)
    {
        members.push_back(std::make_unique<ListedBehaviour>(name, log));
        list.AddBehaviour(members.back()->node, order);
        return *members.back();
    }
    std::vector<std::string> Walk()
    {
        log.clear();
        list.UpdateList();
        return log;
    }

    std::vector<std::string> log;
    // Declared before the list, so the members outlive it and the list's destruction unlinks them.
    std::vector<std::unique_ptr<ListedBehaviour>> members;
    BehaviourList list{BehaviourListKind::Update};
};
} // namespace

TEST_F(BehaviourListTest, WalksAscendingExecutionOrderThenJoiningOrder)
{
    Add("a0", 0);
    Add("b100", 100);
    Add("c-100", -100);
    Add("d0", 0);
    // The second identical walk shows that the order is stable; a0 and d0 share order 0 and keep
    // their joining order.
    EXPECT_EQ(Walk(), (std::vector<std::string>{"U:c-100", "U:a0", "U:d0", "U:b100"}));
    EXPECT_EQ(Walk(), (std::vector<std::string>{"U:c-100", "U:a0", "U:d0", "U:b100"}));
    EXPECT_EQ(list.GetMemberCount(), 4u);
}

TEST_F(BehaviourListTest, EachKindCallsItsOwnUpdateOperation)
{
    struct Case
    {
        BehaviourListKind kind;
        const char* expect;
    };
    for (Case c : {Case{BehaviourListKind::Update, "U:x"}, Case{BehaviourListKind::FixedUpdate, "F:x"},
                   Case{BehaviourListKind::LateUpdate, "L:x"}})
    {
        // b is declared after kindList, so it is destroyed first and leaves the list before the
        // list is destroyed.
        BehaviourList kindList(c.kind);
        ListedBehaviour b("x", log);
        kindList.AddBehaviour(b.node, 0);
        log.clear();
        kindList.UpdateList();
        EXPECT_EQ(log, std::vector<std::string>{c.expect});
    }
}

TEST_F(BehaviourListTest, AJoinedNodeStaysInItsPlaceWhenAddedAgain)
{
    ListedBehaviour& a = Add("a", 5);
    Add("b", 0);
    // Adding a node that is already linked, with a new order, is ignored, so a keeps order 5 and
    // still runs after b.
    list.AddBehaviour(a.node, -50);
    EXPECT_EQ(Walk(), (std::vector<std::string>{"U:b", "U:a"}));
    EXPECT_EQ(list.GetMemberCount(), 2u);
}

TEST_F(BehaviourListTest, MembersLeavingDuringTheWalkAreSkippedSafely)
{
    ListedBehaviour& a = Add("a", 0);
    ListedBehaviour& b = Add("b", 0);
    ListedBehaviour& c = Add("c", 0);
    ListedBehaviour& d = Add("d", 10);
    a.duringUpdate = [&] { c.node.Unlink(); }; // another member, later in the same order
    b.duringUpdate = [&] { b.node.Unlink(); }; // itself
    c.duringUpdate = [&] { ADD_FAILURE() << "c left before its turn"; };
    // c never runs because a unlinked it earlier in the walk, and b unlinking itself does not stop
    // the walk from reaching d.
    EXPECT_EQ(Walk(), (std::vector<std::string>{"U:a", "U:b", "U:d"}));
    a.duringUpdate = [&] { members[3].reset(); }; // destroying a member of a later order
    // Only a and d are left; a destroys d during its own turn, so d is never called.
    EXPECT_EQ(Walk(), (std::vector<std::string>{"U:a"}));
    EXPECT_EQ(list.GetMemberCount(), 1u);
    (void)d;
}

TEST_F(BehaviourListTest, MembersJoiningDuringTheWalkWaitForTheNextWalk)
{
    ListedBehaviour& a = Add("a", 0);
    bool joined = false;
    a.duringUpdate = [&]
    {
        // The flag limits joining to the first call, so the second walk adds no further members.
        if (joined)
            return;
        joined = true;
        Add("early", -10);
        Add("same", 0);
    };
    EXPECT_EQ(Walk(), (std::vector<std::string>{"U:a"}));
    a.duringUpdate = nullptr;
    EXPECT_EQ(Walk(), (std::vector<std::string>{"U:early", "U:a", "U:same"}));
}

TEST_F(BehaviourListTest, DestroyedMembersLeaveTheList)
{
    Add("a", 0);
    Add("b", 1);
    members[0].reset();
    EXPECT_EQ(Walk(), std::vector<std::string>{"U:b"});
    EXPECT_EQ(list.GetMemberCount(), 1u);
}
