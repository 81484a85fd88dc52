#pragma once
// Fixed-capacity registration array for engine callbacks (start-up hooks, player-loop hooks, log listeners).
// Every such array holds at most kMaxCallback entries; registering into a full array logs an error and
// ignores the new entry. Callbacks run in registration order.
//
// Register and Unregister are serialised by a small lock. Invoke takes no lock and may run on any thread
// at the same time: each slot is read atomically, so a concurrent Unregister can at worst make one pass
// skip or repeat one callback, never call a stale or torn pointer.
#include "Core/Log/Log.h"
#include <atomic>
#include <cstddef>
#include <mutex>

inline constexpr size_t kMaxCallback = 64;

template <typename Function> class CallbackArray;

template <typename Result, typename... Args> class CallbackArray<Result(Args...)>
{
public:
    using FunctionPointer = Result (*)(Args...);

    constexpr CallbackArray() = default;
    CallbackArray(const CallbackArray&) = delete;
    CallbackArray& operator=(const CallbackArray&) = delete;

    // Appends the callback. Returns false (and logs) when the array is full or the callback is null.
    bool Register(FunctionPointer callback)
    {
        if (callback == nullptr)
            return false;
        bool added = false;
        {
            std::lock_guard<std::mutex> guard(m_WriteMutex);
            size_t count = m_Count.load(std::memory_order_relaxed);
            if (count < kMaxCallback)
            {
                m_Callbacks[count].store(callback, std::memory_order_relaxed);
                m_Count.store(count + 1, std::memory_order_release);
                added = true;
            }
        }
        // Logged outside the lock: the log itself reads a callback array.
        if (!added)
            ErrorString("Callback registration failed. Increase kMaxCallback.");
        return added;
    }

    // Removes the first occurrence of the callback; later entries move up and keep their order.
    // Returns false when the callback was not registered.
    bool Unregister(FunctionPointer callback)
    {
        std::lock_guard<std::mutex> guard(m_WriteMutex);
        size_t count = m_Count.load(std::memory_order_relaxed);
        for (size_t i = 0; i < count; ++i)
        {
            if (m_Callbacks[i].load(std::memory_order_relaxed) != callback)
                continue;
            for (size_t j = i + 1; j < count; ++j)
                m_Callbacks[j - 1].store(m_Callbacks[j].load(std::memory_order_relaxed),
                                         std::memory_order_relaxed);
            m_Count.store(count - 1, std::memory_order_release);
            m_Callbacks[count - 1].store(nullptr, std::memory_order_relaxed);
            return true;
        }
        return false;
    }

    bool Contains(FunctionPointer callback) const
    {
        size_t count = Count();
        for (size_t i = 0; i < count; ++i)
        {
            if (m_Callbacks[i].load(std::memory_order_relaxed) == callback)
                return true;
        }
        return false;
    }

    size_t Count() const { return m_Count.load(std::memory_order_acquire); }

    // The callback at a registration position, or null past the end.
    FunctionPointer operator[](size_t index) const
    {
        if (index >= kMaxCallback)
            return nullptr;
        return m_Callbacks[index].load(std::memory_order_relaxed);
    }

    // Calls every registered callback in registration order.
    void Invoke(Args... args) const
    {
        size_t count = Count();
        for (size_t i = 0; i < count; ++i)
        {
            FunctionPointer callback = m_Callbacks[i].load(std::memory_order_relaxed);
            if (callback != nullptr)
                callback(args...);
        }
    }

private:
    std::atomic<FunctionPointer> m_Callbacks[kMaxCallback] = {};
    std::atomic<size_t> m_Count{0};
    std::mutex m_WriteMutex;
};
