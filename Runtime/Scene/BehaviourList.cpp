/*
 * Keeps intrusive circular lists with a head per execution order in a std::map, so walks follow
 * ascending order. New members wait in a pending list, which each walk splices onto the active one
 * before running them.
 */
#include "Scene/BehaviourList.h"
#include "Scene/Behaviour.h"

void BehaviourListLink::Unlink()
{
    m_Prev->m_Next = m_Next;
    m_Next->m_Prev = m_Prev;
    // Pointing at itself marks the link as unlinked; on an already unlinked link the assignments
    // only write the link to itself.
    m_Prev = m_Next = this;
}

void BehaviourListLink::InsertBefore(BehaviourListLink& position)
{
    // Callers unlink first (UpdateList) or check IsLinked (AddBehaviour), because the old
    // neighbours would otherwise keep pointing here.
    m_Prev = position.m_Prev;
    m_Next = &position;
    position.m_Prev->m_Next = this;
    position.m_Prev = this;
}

void BehaviourListLink::SpliceToEnd(BehaviourListLink& from, BehaviourListLink& to)
{
    if (!from.IsLinked())
        return;
    BehaviourListLink* first = from.m_Next;
    BehaviourListLink* last = from.m_Prev;
    // The head is reset before the chain is rethreaded, so `from` ends empty and the whole chain
    // moves in constant time.
    from.m_Prev = from.m_Next = &from;
    first->m_Prev = to.m_Prev;
    to.m_Prev->m_Next = first;
    last->m_Next = &to;
    to.m_Prev = last;
}

BehaviourList::~BehaviourList()
{
    for (auto& [order, members] : m_Orders)
    {
        // Unlinking the remaining members keeps the behaviours' own nodes from pointing at heads
        // that are about to be destroyed.
        while (members.active.IsLinked())
            members.active.m_Next->Unlink();
        while (members.pending.IsLinked())
            members.pending.m_Next->Unlink();
    }
}

void BehaviourList::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
    if (node.IsLinked())
        return;
    // Inserting before the head appends at the end, which keeps joining order; m_Orders creates
    // the entry for an order on first use.
    node.InsertBefore(m_Orders[executionOrder].pending);
}

void BehaviourList::UpdateList()
{
    // All orders' pending members join before any update runs, so a member added during this walk
    // stays pending until the next one.
    for (auto& [order, members] : m_Orders)
        BehaviourListLink::SpliceToEnd(members.pending, members.active);

    for (auto& [order, members] : m_Orders)
    {
        // Each member goes back to the active list before it runs, so a member that leaves during its own
        // call (or is removed by another) simply is not in the walk any more.
        BehaviourListLink walk;
        BehaviourListLink::SpliceToEnd(members.active, walk);
        while (walk.IsLinked())
        {
            BehaviourListLink* link = walk.m_Next;
            link->Unlink();
            link->InsertBefore(members.active);
            CallUpdate(static_cast<BehaviourListNode*>(link)->GetOwner());
        }
    }
}

size_t BehaviourList::GetMemberCount() const
{
    size_t count = 0;
    for (const auto& [order, members] : m_Orders)
    {
        for (const BehaviourListLink* l = members.active.m_Next; l != &members.active; l = l->m_Next)
            ++count;
        for (const BehaviourListLink* l = members.pending.m_Next; l != &members.pending; l = l->m_Next)
            ++count;
    }
    return count;
}

void BehaviourList::CallUpdate(Behaviour& behaviour) const
{
    switch (m_Kind)
    {
    case BehaviourListKind::Update:
        behaviour.Update();
        break;
    case BehaviourListKind::FixedUpdate:
        behaviour.FixedUpdate();
        break;
    case BehaviourListKind::LateUpdate:
        behaviour.LateUpdate();
        break;
    }
}

BehaviourList& GetBehaviourList(BehaviourListKind kind)
{
    static BehaviourList update(BehaviourListKind::Update);
    static BehaviourList fixedUpdate(BehaviourListKind::FixedUpdate);
    static BehaviourList lateUpdate(BehaviourListKind::LateUpdate);
    switch (kind)
    {
    case BehaviourListKind::FixedUpdate:
        return fixedUpdate;
    case BehaviourListKind::LateUpdate:
        return lateUpdate;
    default:
        return update;
    }
}
