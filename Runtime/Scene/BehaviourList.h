#pragma once
// The engine-wide update lists of behaviours (Update, FixedUpdate, LateUpdate). Each list keeps, per
// execution order, the active members and the members that joined since the last walk. A behaviour owns one
// link node per list, so joining and leaving allocate nothing and it is in a list at most once; its node
// leaves the list when unlinked or destroyed. Walks run in ascending execution order and, within an order,
// in joining order. Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>

class Behaviour;

// A place in a circular doubly linked list; an unlinked link points at itself.
class BehaviourListLink
{
public:
    BehaviourListLink() = default;
    BehaviourListLink(const BehaviourListLink&) = delete;
    BehaviourListLink& operator=(const BehaviourListLink&) = delete;
    ~BehaviourListLink() { Unlink(); }

    bool IsLinked() const { return m_Next != this; }
    void Unlink();

protected:
    friend class BehaviourList;
    void InsertBefore(BehaviourListLink& position);
    // Moves every link after the head `from` to the end of the list headed by `to`.
    static void SpliceToEnd(BehaviourListLink& from, BehaviourListLink& to);

    BehaviourListLink* m_Prev = this;
    BehaviourListLink* m_Next = this;
};

// The link a behaviour owns for one list.
class BehaviourListNode : public BehaviourListLink
{
public:
    explicit BehaviourListNode(Behaviour& owner) : m_Owner(owner) {}
    Behaviour& GetOwner() const { return m_Owner; }

private:
    Behaviour& m_Owner;
};

enum class BehaviourListKind
{
    Update,
    FixedUpdate,
    LateUpdate,
};

class BehaviourList
{
public:
    explicit BehaviourList(BehaviourListKind kind) : m_Kind(kind) {}
    BehaviourList(const BehaviourList&) = delete;
    BehaviourList& operator=(const BehaviourList&) = delete;
    ~BehaviourList(); // unlinks the members left

    // Joins the pending members of the order; a node already in a list stays where it is.
    void AddBehaviour(BehaviourListNode& node, int32_t executionOrder);
    // One walk: the pending members join the active ones, then every active member's update operation
    // runs. Members may leave (themselves or others) during the walk; members added during it wait for the
    // next walk.
    void UpdateList();
    size_t GetMemberCount() const;

private:
    struct Members
    {
        BehaviourListLink active;
        BehaviourListLink pending;
    };
    void CallUpdate(Behaviour& behaviour) const;

    BehaviourListKind m_Kind;
    std::map<int32_t, Members> m_Orders;
};

// The engine's three lists.
BehaviourList& GetBehaviourList(BehaviourListKind kind);
