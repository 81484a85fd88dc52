/*
 * Builds a per-class message dispatch table from the registrations collected before it.
 * RegisterMessageHandler and RegisterScriptMessageHost only store entries.
 * BuildMessageHandlerTable assigns message IDs, fills each class's own handlers, copies missing
 * ones from the nearest base, and packs a bit per class and message into gBits. The lookup
 * functions and DispatchMessage then read the built table, so registration must finish before the
 * build, and dispatch must wait until after it.
 */
#include "Scene/MessageHandlerTable.h"
#include "Core/Log/Log.h"
#include <algorithm>

namespace message_table_detail
{
// One bit per class and message ID, gWordsPerClass words per class, in class-ID order.
std::vector<uint32_t> gBits;
int32_t gWordsPerClass = 0;
} // namespace message_table_detail

namespace
{
struct HandlerRegistration
{
    int32_t classID;
    // A pointer is stored, and the message's ID is read only at build time, so the identifier must
    // outlive BuildMessageHandlerTable.
    const MessageIdentifier* message;
    MessageHandler handler;
    int32_t parameterType;
};

struct ScriptHostRegistration
{
    int32_t classID;
    MessageHandler genericHandler;
    ScriptMessageQuery query;
};

struct ClassHandlers
{
    // Has one slot per message ID, null where the class, or any base it inherits from, has no
    // handler.
    std::vector<MessageHandler> handlers; // by message ID
    MessageHandler scriptHandler = nullptr;
    ScriptMessageQuery scriptQuery = nullptr;
};

std::vector<HandlerRegistration>& HandlerRegistrations()
{
    static std::vector<HandlerRegistration> v;
    return v;
}
std::vector<ScriptHostRegistration>& ScriptHostRegistrations()
{
    static std::vector<ScriptHostRegistration> v;
    return v;
}
std::vector<ClassHandlers>& Table()
{
    static std::vector<ClassHandlers> table;
    return table;
}
} // namespace

void RegisterMessageHandler(int32_t classID, const MessageIdentifier& message, MessageHandler handler,
                            int32_t parameterType)
{
    HandlerRegistrations().push_back({classID, &message, handler, parameterType});
}

void RegisterScriptMessageHost(int32_t classID, MessageHandler genericHandler, ScriptMessageQuery query)
{
    ScriptHostRegistrations().push_back({classID, genericHandler, query});
}

// Clears only the pending registrations. The built table and bits stay until the next build.
void ClearMessageHandlerRegistrations()
{
    HandlerRegistrations().clear();
    ScriptHostRegistrations().clear();
}

void BuildMessageHandlerTable()
{
    using namespace message_table_detail;
    // IDs must be assigned before any registration's messageID is read below.
    AssignMessageIDs();
    const int32_t messageCount = GetMessageCount();
    std::vector<ClassHandlers>& table = Table();
    table.assign(size_t(kClassIDCount), ClassHandlers());
    for (ClassHandlers& c : table)
        c.handlers.assign(size_t(messageCount), nullptr);

    // Own registrations first; then every class without its own entry takes the nearest base's.
    std::vector<std::vector<bool>> own(size_t(kClassIDCount), std::vector<bool>(size_t(messageCount), false));
    std::vector<bool> ownHost(size_t(kClassIDCount), false);
    for (const HandlerRegistration& r : HandlerRegistrations())
    {
        // The unsigned cast rejects negative class IDs as well as those past the table. Messages
        // without an ID are skipped.
        if (uint32_t(r.classID) >= uint32_t(kClassIDCount) || r.message->messageID < 0)
            continue;
        // A mismatched parameter type logs an error but still registers the handler. A
        // parameterType of 0 skips the check.
        if (r.parameterType != 0 && r.parameterType != r.message->parameterType)
            ErrorString(
                "The message: %s in the class with classID: %d uses a parameter type that is different from "
                "the message's parameter type: %d != %d.",
                r.message->name, r.classID, r.parameterType, r.message->parameterType);
        // If a class registers the same message twice, the later registration wins.
        table[size_t(r.classID)].handlers[size_t(r.message->messageID)] = r.handler;
        own[size_t(r.classID)][size_t(r.message->messageID)] = true;
    }
    for (const ScriptHostRegistration& r : ScriptHostRegistrations())
    {
        if (uint32_t(r.classID) >= uint32_t(kClassIDCount))
            continue;
        table[size_t(r.classID)].scriptHandler = r.genericHandler;
        table[size_t(r.classID)].scriptQuery = r.query;
        ownHost[size_t(r.classID)] = true;
    }
    for (int32_t k = 0; k < kClassIDCount; ++k)
    {
        if (!IsClassRegistered(k))
            continue;
        // The walk goes from the nearest base upward. Because a slot is filled only while it is
        // still empty, the nearest base that registered the message wins. For example, if B and A
        // (with C derived from B, derived from A) both register it, C takes B's handler. The walk
        // stops at an unregistered base, a negative ID, or after class 0.
        for (int32_t base = GetBaseClassID(k); base >= 0 && IsClassRegistered(base);
             base = GetBaseClassID(base))
        {
            for (int32_t m = 0; m < messageCount; ++m)
                if (!own[size_t(k)][size_t(m)] && own[size_t(base)][size_t(m)] &&
                    !table[size_t(k)].handlers[size_t(m)])
                    table[size_t(k)].handlers[size_t(m)] = table[size_t(base)].handlers[size_t(m)];
            // The script host is inherited the same way, with the handler and the query always
            // taken together from the same base.
            if (!ownHost[size_t(k)] && ownHost[size_t(base)] && !table[size_t(k)].scriptHandler)
            {
                table[size_t(k)].scriptHandler = table[size_t(base)].scriptHandler;
                table[size_t(k)].scriptQuery = table[size_t(base)].scriptQuery;
            }
            if (base == 0)
                break;
        }
    }

    // Rounds up to whole 32-bit words. For example, 40 messages give 2 words per class, and
    // message 37 lands in word 1, bit 5.
    gWordsPerClass = (messageCount + 31) / 32;
    gBits.assign(size_t(kClassIDCount) * size_t(gWordsPerClass), 0u);
    for (int32_t k = 0; k < kClassIDCount; ++k)
        for (int32_t m = 0; m < messageCount; ++m)
        {
            const ClassHandlers& c = table[size_t(k)];
            // The script route counts only for messages whose options include
            // kMessageSendToScripts. A class-specific handler counts for every message.
            bool scripts = c.scriptHandler && (GetMessageByID(m)->options & kMessageSendToScripts);
            if (c.handlers[size_t(m)] || scripts)
                gBits[size_t(k) * size_t(gWordsPerClass) + size_t(m >> 5)] |= 1u << (m & 31);
        }
}

MessageHandler GetMessageHandler(int32_t classID, int32_t messageID)
{
    const std::vector<ClassHandlers>& table = Table();
    // Out-of-range class or message IDs, including any before the table is built, give null rather
    // than reading outside the table.
    if (uint32_t(classID) >= table.size() || messageID < 0 ||
        size_t(messageID) >= table[size_t(classID)].handlers.size())
        return nullptr;
    return table[size_t(classID)].handlers[size_t(messageID)];
}

MessageHandler GetScriptMessageHandler(int32_t classID)
{
    const std::vector<ClassHandlers>& table = Table();
    return uint32_t(classID) < table.size() ? table[size_t(classID)].scriptHandler : nullptr;
}

ScriptMessageQuery GetScriptMessageQuery(int32_t classID)
{
    const std::vector<ClassHandlers>& table = Table();
    return uint32_t(classID) < table.size() ? table[size_t(classID)].scriptQuery : nullptr;
}

// No range checks here. classID and messageID must be valid for the built table. A class-specific
// handler takes precedence, and the script handler is used only when there is none. With neither,
// nothing is called.
void DispatchMessage(int32_t classID, Component* receiver, int32_t messageID, MessageData& data)
{
    const ClassHandlers& c = Table()[size_t(classID)];
    if (MessageHandler h = c.handlers[size_t(messageID)])
        h(receiver, messageID, data);
    else if (c.scriptHandler)
        c.scriptHandler(receiver, messageID, data);
}
