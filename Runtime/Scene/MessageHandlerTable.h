#pragma once
// Which class handles which native message: per class, a handler per message ID, and for classes that host
// scripts one generic handler and a query. Beside it the (class, message) bit matrix that delivery tests.
#include "Core/Object/ClassRegistry.h"
#include "Scene/MessageIdentifier.h"
#include <cstdint>
#include <vector>

class Component;

using MessageHandler = void (*)(Component* receiver, int32_t messageID, MessageData& data);
// Whether the script behind a script component has a method for the message.
using ScriptMessageQuery = bool (*)(Component* receiver, int32_t messageID);

// Registrations are kept until the table is (re)built. A handler registered for a class also serves the
// classes derived from it unless they register their own.
void RegisterMessageHandler(int32_t classID, const MessageIdentifier& message, MessageHandler handler,
                            int32_t parameterType);
void RegisterScriptMessageHost(int32_t classID, MessageHandler genericHandler, ScriptMessageQuery query);
// Forgets every registration (tests).
void ClearMessageHandlerRegistrations();

// Assigns the message IDs and builds the table; call once after all classes have registered.
void BuildMessageHandlerTable();

namespace message_table_detail
{
extern std::vector<uint32_t> gBits; // row per class ID, gWordsPerClass words each
extern int32_t gWordsPerClass;
} // namespace message_table_detail

// The bit of (class, message): the class has a handler, or hosts scripts and the message goes to scripts.
inline bool ClassHandlesMessage(int32_t classID, int32_t messageID)
{
    using namespace message_table_detail;
    if (uint32_t(classID) >= uint32_t(kClassIDCount) || messageID < 0 || (messageID >> 5) >= gWordsPerClass)
        return false;
    return (gBits[size_t(classID) * size_t(gWordsPerClass) + size_t(messageID >> 5)] >> (messageID & 31)) &
           1u;
}

// The class's own (or inherited) handler, or null.
MessageHandler GetMessageHandler(int32_t classID, int32_t messageID);
MessageHandler GetScriptMessageHandler(int32_t classID);
ScriptMessageQuery GetScriptMessageQuery(int32_t classID);
// Calls the handler of (class, message), or the generic script handler when the class has none.
void DispatchMessage(int32_t classID, Component* receiver, int32_t messageID, MessageData& data);
