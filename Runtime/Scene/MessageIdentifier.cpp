/*
 * Keeps one registry of native message definitions and numbers their names. The registry is a
 * function-local static that fills itself with the built-in identifiers on first use. Modules add
 * further definitions through RegisterMessageIdentifier. AssignMessageIDs then gives each distinct
 * name without the notification option an ID, in byte order of names, and the lookups read the
 * result. IDs and GetMessageCount mean nothing before AssignMessageIDs runs, and a definition
 * registered afterwards keeps messageID -1 until it runs again.
 */
#include "Scene/MessageIdentifier.h"
#include "Core/Log/Log.h"
#include <algorithm>
#include <cstring>
#include <string>

namespace Messages
{
// Each entry is name, script parameter name, messageID (-1 here, set by AssignMessageIDs),
// parameter type and option bits.
MessageIdentifier kForceRecreateCollider{"ForceRecreateCollider", nullptr, -1, kMessageParamNone, 0};
MessageIdentifier kOnTransformChanged{"OnTransformChanged", nullptr, -1, kMessageParamInt, 0};
MessageIdentifier kOnTransformParentChanged{"OnTransformParentChanged", nullptr, -1, kMessageParamNone, 1};
MessageIdentifier kOnTransformChildrenChanged{"OnTransformChildrenChanged", nullptr, -1, kMessageParamNone,
                                              1};
MessageIdentifier kOnBeforeTransformParentChanged{"OnBeforeTransformParentChanged", nullptr, -1,
                                                  kMessageParamNone, 1};
MessageIdentifier kOnDidAddComponent{"OnDidAddComponent", nullptr, -1, 2, 0};
MessageIdentifier kOnDidRemoveComponent{"OnDidRemoveComponent", nullptr, -1, 2, 0};
MessageIdentifier kOnLayersChanged{"OnLayersChanged", nullptr, -1, kMessageParamNone, 0};
// Options 5 are kMessageSendToScripts plus kMessageDontSendToDisabled.
MessageIdentifier kOnPreRender{"OnPreRender", nullptr, -1, kMessageParamNone, 5};
MessageIdentifier kOnCollisionEnter{"OnCollisionEnter", nullptr, -1, kMessageParamCollision, 1};
MessageIdentifier kOnWillRenderObject{"OnWillRenderObject", nullptr, -1, kMessageParamNone, 5};
// Option 2 is kMessageUseNotification, so AssignMessageIDs leaves this identifier at -1 and gives
// it no slot in byID.
MessageIdentifier kOnDestroyedComponent{"OnDestroyedComponent", nullptr, -1, kMessageParamNone, 2};
} // namespace Messages

namespace
{
using namespace Messages;

// The rest of the engine's table; the identifiers above are part of it too.
MessageIdentifier gOtherMessages[] = {
    {"OnAnimatorIK", nullptr, -1, kMessageParamInt, 5},
    {"OnAnimatorMove", nullptr, -1, kMessageParamNone, 5},
    {"OnAnimatorMoveBuiltin", nullptr, -1, kMessageParamModule6, 0},
    {"OnApplicationFocus", nullptr, -1, kMessageParamBool, 1},
    {"OnApplicationPause", nullptr, -1, kMessageParamBool, 1},
    {"OnApplicationQuit", nullptr, -1, kMessageParamNone, 1},
    {"OnBecameInvisible", nullptr, -1, kMessageParamNone, 1},
    {"OnBecameVisible", nullptr, -1, kMessageParamNone, 1},
    {"OnCanvasGroupChanged", nullptr, -1, kMessageParamNone, 1},
    {"OnCanvasHierarchyChanged", nullptr, -1, kMessageParamNone, 1},
    {"OnChangeAudioMixerBypassGroupEffects", nullptr, -1, kMessageParamModule9, 0},
    {"OnChangeAudioMixerBypassSingleEffect", nullptr, -1, kMessageParamModule9, 0},
    {"OnChangeAudioMixerFloat", nullptr, -1, kMessageParamModule8, 0},
    {"OnChangeAudioMixerMute", nullptr, -1, kMessageParamModule9, 0},
    {"OnChangeAudioMixerSolo", nullptr, -1, kMessageParamModule9, 0},
    {"OnCollisionEnter2D", nullptr, -1, kMessageParamCollision2D, 1},
    {"OnCollisionExit", nullptr, -1, kMessageParamCollision, 1},
    {"OnCollisionExit2D", nullptr, -1, kMessageParamCollision2D, 1},
    {"OnCollisionStay", nullptr, -1, kMessageParamCollision, 1},
    {"OnCollisionStay2D", nullptr, -1, kMessageParamCollision2D, 1},
    {"OnConnectedToServer", nullptr, -1, kMessageParamNone, 1},
    {"OnControllerColliderHit", nullptr, -1, kMessageParamControllerHit, 1},
    {"OnDidDeleteBillboard", nullptr, -1, 226, 0},
    {"OnDidDeleteMotion", nullptr, -1, kMessageParamNone, 0},
    {"OnDidModifyAnimatorController", nullptr, -1, kMessageParamNone, 0},
    {"OnDidModifyAudioMixer", nullptr, -1, kMessageParamNone, 0},
    {"OnDidModifyAvatar", nullptr, -1, kMessageParamNone, 0},
    {"OnDidModifyBillboardBounds", nullptr, -1, 226, 0},
    {"OnDidModifyMesh", nullptr, -1, kMessageParamNone, 0},
    {"OnDidModifyMeshBounds", nullptr, -1, kMessageParamNone, 0},
    {"OnDidModifyMeshDelete", nullptr, -1, 43, 0},
    {"OnDidModifyMeshValidity", nullptr, -1, kMessageParamNone, 0},
    {"OnDidModifyMotion", nullptr, -1, kMessageParamNone, 0},
    {"OnDidVelocityChange", nullptr, -1, kMessageParamModule5, 4},
    {"OnDisconnectedFromMasterServer", "NetworkDisconnection", -1, kMessageParamInt, 1},
    {"OnDisconnectedFromServer", "NetworkDisconnection", -1, kMessageParamInt, 1},
    {"OnFailedToConnect", "NetworkConnectionError", -1, kMessageParamInt, 1},
    {"OnFailedToConnectToMasterServer", "NetworkConnectionError", -1, kMessageParamInt, 1},
    {"OnJointBreak", nullptr, -1, kMessageParamFloat, 1},
    {"OnJointBreak2D", nullptr, -1, 230, 1},
    {"OnLevelWasLoaded", nullptr, -1, kMessageParamInt, 1},
    {"OnMasterServerEvent", "MasterServerEvent", -1, kMessageParamInt, 1},
    {"OnMovieEvent", nullptr, -1, kMessageParamInt, 1},
    {"OnParticleCollision", nullptr, -1, 1, 1},
    {"OnPlayerConnected", "NetworkPlayer", -1, kMessageParamInt, 1},
    {"OnPlayerDisconnected", "NetworkPlayer", -1, kMessageParamInt, 1},
    {"OnPostRender", nullptr, -1, kMessageParamNone, 5},
    {"OnPreCull", nullptr, -1, kMessageParamNone, 5},
    {"OnRectTransformDimensionsChange", nullptr, -1, kMessageParamNone, 1},
    {"OnRectTransformRemoved", nullptr, -1, kMessageParamNone, 1},
    {"OnServerInitialized", "NetworkPlayer", -1, kMessageParamInt, 1},
    {"OnTerrainChanged", "TerrainChangedFlags", -1, kMessageParamInt, 1},
    {"OnTriggerEnter", nullptr, -1, 56, 1},
    {"OnTriggerEnter2D", nullptr, -1, 53, 1},
    {"OnTriggerExit", nullptr, -1, 56, 1},
    {"OnTriggerExit2D", nullptr, -1, 53, 1},
    {"OnTriggerStay", nullptr, -1, 56, 1},
    {"OnTriggerStay2D", nullptr, -1, 53, 1},
    {"OnUpdateCollider2D", nullptr, -1, kMessageParamModule10, 0},
};

struct MessageRegistry
{
    std::vector<MessageIdentifier*> all;  // every definition, built-in ones first
    std::vector<MessageIdentifier*> byID; // first definition of each name, indexed by ID
    // Set before the built-ins are pushed, so the one-time seeding in Registry happens once.
    bool builtInsAdded = false;
};

// Seeding here rather than in a static initializer puts the built-ins into all before any
// definition a module registers, whichever call reaches the registry first. Only addresses are
// stored, and the registry never owns or frees them.
MessageRegistry& Registry()
{
    static MessageRegistry registry;
    if (!registry.builtInsAdded)
    {
        registry.builtInsAdded = true;
        for (MessageIdentifier* m :
             {&kForceRecreateCollider, &kOnTransformChanged, &kOnTransformParentChanged,
              &kOnTransformChildrenChanged, &kOnBeforeTransformParentChanged, &kOnDidAddComponent,
              &kOnDidRemoveComponent, &kOnLayersChanged, &kOnPreRender, &kOnCollisionEnter,
              &kOnWillRenderObject, &kOnDestroyedComponent})
            registry.all.push_back(m);
        for (MessageIdentifier& m : gOtherMessages)
            registry.all.push_back(&m);
    }
    return registry;
}

bool NameLess(const MessageIdentifier* a, const MessageIdentifier* b)
{
    return std::strcmp(a->name, b->name) < 0; // byte order: strcmp compares as unsigned char
}
} // namespace

void RegisterMessageIdentifier(MessageIdentifier* identifier)
{
    MessageRegistry& r = Registry();
    // Duplicates are judged by address, not name: passing the same object twice adds it once,
    // while a second object with an existing name is added and later shares that name's ID.
    if (std::find(r.all.begin(), r.all.end(), identifier) == r.all.end())
        r.all.push_back(identifier);
}

void AssignMessageIDs()
{
    MessageRegistry& r = Registry();
    std::vector<MessageIdentifier*> sorted;
    for (MessageIdentifier* m : r.all)
    {
        // Resetting every ID first, notification ones included, makes a repeat call give the same
        // numbering instead of keeping stale values.
        m->messageID = -1;
        if (!(m->options & kMessageUseNotification))
            sorted.push_back(m);
    }
    // stable_sort keeps registration order among equal names, so the built-in definition of a
    // name, entered first, stays ahead and becomes the one byID holds.
    std::stable_sort(sorted.begin(), sorted.end(), NameLess);
    r.byID.clear();
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        MessageIdentifier* m = sorted[i];
        // Equal names are adjacent after sorting, so comparing with the last entry of byID is
        // enough to find a repeat. Example: a module registering its own OnJointBreak gets the
        // built-in's ID and adds nothing to GetMessageCount.
        if (!r.byID.empty() && std::strcmp(r.byID.back()->name, m->name) == 0)
        {
            const MessageIdentifier* first = r.byID.back();
            // A conflicting definition is only logged; it still takes the first definition's ID.
            if (first->parameterType != m->parameterType)
                ErrorString(
                    "There are conflicting definitions of the message: %s. The parameter of one message has "
                    "to be the same across all definitions of that message.",
                    m->name);
            if (first->options != m->options)
                ErrorString("There are conflicting options of the message: %s", m->name);
            m->messageID = first->messageID;
            continue;
        }
        // IDs are dense from 0 in sorted order. For example, OnCollisionEnter sorts before
        // OnCollisionEnter2D because a prefix compares less, so it gets the lower ID.
        m->messageID = int32_t(r.byID.size());
        r.byID.push_back(m);
    }
}

int32_t GetMessageCount()
{
    // Zero before AssignMessageIDs, since byID starts empty.
    return int32_t(Registry().byID.size());
}

const MessageIdentifier* GetMessageByID(int32_t messageID)
{
    MessageRegistry& r = Registry();
    // Negative and past-the-end IDs, and any ID before AssignMessageIDs, give null.
    return (messageID >= 0 && size_t(messageID) < r.byID.size()) ? r.byID[size_t(messageID)] : nullptr;
}

const MessageIdentifier* FindMessageByName(const char* name)
{
    // A linear scan of all, not byID: it finds notification identifiers too, whose messageID is
    // -1, and for a repeated name it returns the earliest registered definition.
    for (const MessageIdentifier* m : Registry().all)
        if (std::strcmp(m->name, name) == 0)
            return m;
    return nullptr;
}
