#pragma once
// Native messages: the fixed table of identifiers through which engine code notifies the components (and
// scripts) of a game object. IDs are assigned once at start-up by sorting the names by bytes.
#include <cstdint>
#include <vector>

class Object;

enum MessageOptions : uint32_t
{
    kMessageSendToScripts = 1,      // also delivered to script components
    kMessageUseNotification = 2,    // delivered through the notification path, gets no message ID
    kMessageDontSendToDisabled = 4, // not delivered to disabled behaviours
};

// Parameter types: 0 none, a class ID (an engine object of that class), or one of these value kinds.
enum MessageParameterKind : int32_t
{
    kMessageParamNone = 0,
    kMessageParamInt = 100000,
    kMessageParamBool = 100001,
    kMessageParamFloat = 100002,
    kMessageParamControllerHit = 100003,
    kMessageParamCollision = 100004,
    kMessageParamModule5 = 100005,
    kMessageParamModule6 = 100006,
    kMessageParamCollision2D = 100007,
    kMessageParamModule8 = 100008,
    kMessageParamModule9 = 100009,
    kMessageParamModule10 = 100010,
};

struct MessageIdentifier
{
    const char* name;
    const char* scriptParameterName; // null when the script sees the plain value
    int32_t messageID;               // -1 until assigned
    int32_t parameterType;
    uint32_t options;
};

// The argument of a delivered message: its parameter type and one value.
struct MessageData
{
    int32_t type = kMessageParamNone;
    union
    {
        int32_t intValue;
        bool boolValue;
        float floatValue;
        Object* objectValue;
        void* pointerValue;
    };
    MessageData() : pointerValue(nullptr) {}
    static MessageData Int(int32_t v)
    {
        MessageData d;
        d.type = kMessageParamInt;
        d.intValue = v;
        return d;
    }
    static MessageData ObjectOfClass(Object* o, int32_t classID)
    {
        MessageData d;
        d.type = classID;
        d.objectValue = o;
        return d;
    }
};

// The identifiers engine code sends by name.
namespace Messages
{
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kOnTransformChanged;
extern MessageIdentifier kOnTransformParentChanged;
extern MessageIdentifier kOnTransformChildrenChanged;
extern MessageIdentifier kOnBeforeTransformParentChanged;
extern MessageIdentifier kOnDidAddComponent;
extern MessageIdentifier kOnDidRemoveComponent;
extern MessageIdentifier kOnLayersChanged;
extern MessageIdentifier kOnPreRender;
extern MessageIdentifier kOnCollisionEnter;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kOnDestroyedComponent; // notification path, no message ID
} // namespace Messages

// Modules add their own definitions of a name before the IDs are assigned; a definition of an existing
// name must agree with it in parameter type and options.
void RegisterMessageIdentifier(MessageIdentifier* identifier);

// Assigns the IDs (every identifier without option 2, names sorted by bytes, numbered from 0) and logs the
// conflicts between definitions of one name. Safe to call again; the result is the same.
void AssignMessageIDs();

int32_t GetMessageCount();
// The identifier for an ID (the first definition of its name), or null.
const MessageIdentifier* GetMessageByID(int32_t messageID);
// The identifier of a name, or null.
const MessageIdentifier* FindMessageByName(const char* name);
