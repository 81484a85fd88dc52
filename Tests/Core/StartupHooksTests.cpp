// The start-up hook lists: registration order, the pause argument, the 64-entry limit with its message, and
// that each list is its own.
#include "Core/Hooks/StartupHooks.h"
#include "Core/LogTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace LogTest;

namespace
{
// A function-local static that the capture-free callbacks append to, so its order is the order of
// calls.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

void First()
{
    Calls().push_back("first");
}
void Second()
{
    Calls().push_back("second");
}
void Third()
{
    Calls().push_back("third");
}
// Records the bool as a word, so the test sees the value each Invoke passed.
void PauseChanged(bool paused)
{
    Calls().push_back(paused ? "paused" : "resumed");
}

// Clears every list before and after each test, so the process's lists start and end empty.
class StartupHooksTest : public LogFixture
{
protected:
    void SetUp() override
    {
        LogFixture::SetUp();
        // Clears the lists first, in case registrations are left over from earlier in the process.
        ClearAll();
        Calls().clear();
    }
    void TearDown() override
    {
        ClearAll();
        LogFixture::TearDown();
    }

    // Removes the first entry until the list is empty. Each Unregister must lower Count, or this
    // never ends.
    template <typename Array> static void Clear(Array& array)
    {
        while (array.Count() > 0)
            array.Unregister(array[0]);
    }
    static void ClearAll()
    {
        StartupHooks& hooks = GetStartupHooks();
        Clear(hooks.afterSettingsLoaded);
        Clear(hooks.beforeGraphicsDevice);
        Clear(hooks.afterGraphicsInitialized);
        Clear(hooks.pauseChanged);
        Clear(hooks.beforeQuit);
        Clear(hooks.worldCleanupBegin);
        Clear(hooks.worldCleanupMiddle);
    }
};

// A distinct function per slot, so that 65 different callbacks can be registered.
template <int N> void Numbered()
{
    Calls().push_back(std::to_string(N));
}

// The fold registers Numbered<0> through Numbered<N-1> in order. Each instantiation is a separate
// function, so none is a duplicate of another.
template <int... N> void RegisterNumbered(CallbackArray<void()>& array, std::integer_sequence<int, N...>)
{
    (array.Register(&Numbered<N>), ...);
}
} // namespace

TEST_F(StartupHooksTest, EachListRunsItsCallbacksInRegistrationOrder)
{
    // pauseChanged is left out because it takes a bool; it has its own test.
    CallbackArray<void()>* lists[] = {
        &GetStartupHooks().afterSettingsLoaded,      &GetStartupHooks().beforeGraphicsDevice,
        &GetStartupHooks().afterGraphicsInitialized, &GetStartupHooks().beforeQuit,
        &GetStartupHooks().worldCleanupBegin,        &GetStartupHooks().worldCleanupMiddle,
    };
    for (CallbackArray<void()>* list : lists)
    {
        // Puts the list's index into any failure message.
        SCOPED_TRACE(list - lists[0]);
        Calls().clear();
        // Registering out of name order shows that Invoke follows registration order.
        EXPECT_TRUE(list->Register(&Second));
        EXPECT_TRUE(list->Register(&First));
        EXPECT_TRUE(list->Register(&Third));
        list->Invoke();
        EXPECT_EQ(Calls(), (std::vector<std::string>{"second", "first", "third"}));
        // Every other list stayed empty.
        for (CallbackArray<void()>* other : lists)
        {
            if (other != list)
            {
                EXPECT_EQ(other->Count(), 0u);
            }
        }
        // Empties this list so the next pass's check that the other lists are empty holds.
        Clear(*list);
    }
}

TEST_F(StartupHooksTest, PauseChangedPassesThePausedState)
{
    ASSERT_TRUE(GetStartupHooks().pauseChanged.Register(&PauseChanged));
    GetStartupHooks().pauseChanged.Invoke(true);
    GetStartupHooks().pauseChanged.Invoke(false);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"paused", "resumed"}));
}

TEST_F(StartupHooksTest, AFullListLogsTheErrorAndKeepsTheFirst64)
{
    PrintCapture capture;
    CallbackArray<void()>& list = GetStartupHooks().beforeQuit;
    // 64 distinct callbacks fill the list to kMaxCallback without printing anything.
    RegisterNumbered(list, std::make_integer_sequence<int, 64>());
    ASSERT_EQ(list.Count(), kMaxCallback);
    EXPECT_TRUE(capture.Take().empty());

    // The 65th is refused, the count stays 64, and exactly one error is printed.
    EXPECT_FALSE(list.Register(&First));
    EXPECT_EQ(list.Count(), 64u);
    EXPECT_FALSE(list.Contains(&First));
    std::vector<PrintedText> printed = capture.Take();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].text.find("Callback registration failed. Increase kMaxCallback."),
              std::string::npos);

    // The 64 kept callbacks still run, first to last: "0" through "63".
    list.Invoke();
    ASSERT_EQ(Calls().size(), 64u);
    EXPECT_EQ(Calls().front(), "0");
    EXPECT_EQ(Calls().back(), "63");
}

TEST_F(StartupHooksTest, TheProcessHasOneSetOfLists)
{
    EXPECT_EQ(&GetStartupHooks(), &GetStartupHooks());
    // TearDown removes this registration, so it doesn't leak into other tests.
    GetStartupHooks().afterSettingsLoaded.Register(&First);
    EXPECT_TRUE(GetStartupHooks().afterSettingsLoaded.Contains(&First));
}
