/*
 * Walks an object's transfer recursively through SerializeTraits without reading or writing bytes.
 * Only composite values are descended into, and every PPtr reached goes to the caller's
 * PointerRemapFunctor. The meta-flag stack keeps its base entry of 0, so GetMetaFlags stays valid
 * after unbalanced pops. Sets and maps are rebuilt from remapped copies and swapped in only with
 * write-back, since their stored elements cannot be changed in place.
 */
#pragma once
// Visits every object reference of an object: primitives are ignored, each PPtr is handed to a function
// object with the current meta-flag word (the OR of every pushed word) and, with write-back, replaced by
// the answer.
#include "Core/Object/ObjectStore.h"
#include "Serialization/Transfer/SerializeTraits.h"
#include "Serialization/Transfer/TransferOptions.h"
#include <vector>

// Implemented by the caller: it gets each reference's instance ID and the current meta flags, and
// returns the replacement instance ID, which is used only with write-back.
class PointerRemapFunctor
{
public:
    virtual ~PointerRemapFunctor() = default;
    virtual int32_t Remap(int32_t instanceID, uint32_t metaFlags) = 0;
};

class PointerRemapVisitor
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kBuildsTypeTree = false;
    static constexpr bool kRemapsPointers = true;

    PointerRemapVisitor(PointerRemapFunctor& functor, bool writeBack, uint32_t options = 0)
        : m_Options(options), m_Functor(functor), m_WriteBack(writeBack)
    {
        m_MetaFlags.push_back(0);
    }

    uint32_t GetOptions() const { return m_Options; }
    bool HasOption(uint32_t option) const { return (m_Options & option) != 0; }

    template <class T> void Transfer(T& data, const char* = nullptr, uint32_t = 0)
    {
        if constexpr (!SerializeTraits<T>::kIsBasicType)
            SerializeTraits<T>::Transfer(data, *this);
    }

    void Align() {}
    void SetVersion(int) {}
    // Version queries report the current layout, so transfer code takes its current-version
    // branches.
    bool IsCurrentVersion() const { return true; }
    bool IsVersion(int) const { return false; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }

    // Each entry holds the OR of every word pushed above the base: pushing 0x1 then 0x4 gives 0x5.
    void PushMetaFlag(uint32_t flags) { m_MetaFlags.push_back(m_MetaFlags.back() | flags); }
    void PopMetaFlag()
    {
        if (m_MetaFlags.size() > 1)
            m_MetaFlags.pop_back();
    }
    uint32_t GetMetaFlags() const { return m_MetaFlags.back(); }

    // Arrays of basic elements cannot hold references and are not visited.
    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0)
    {
        using Element = typename Container::value_type;
        if constexpr (!SerializeTraits<Element>::kIsBasicType)
            for (auto& element : data)
                Transfer(element, "data", metaFlags);
    }
    template <class Set> void TransferSTLStyleSet(Set& data, uint32_t metaFlags = 0)
    {
        using Element = typename Set::key_type;
        if constexpr (!SerializeTraits<Element>::kIsBasicType)
        {
            Set result;
            for (const auto& element : data)
            {
                Element copy = element;
                Transfer(copy, "data", metaFlags);
                result.insert(std::move(copy));
            }
            if (m_WriteBack)
                data.swap(result);
        }
    }
    // Unlike sets, maps are walked whatever their element types. Without write-back the rebuilt
    // map is discarded.
    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t metaFlags = 0)
    {
        Map result;
        for (const auto& entry : data)
        {
            std::pair<typename Map::key_type, typename Map::mapped_type> copy = entry;
            Transfer(copy, "data", metaFlags);
            result.insert(std::move(copy));
        }
        if (m_WriteBack)
            data.swap(result);
    }

    template <class Pointer> void TransferPPtr(Pointer& pointer)
    {
        // Remap is called even without write-back, so a functor can simply collect the references.
        int32_t result = m_Functor.Remap(pointer.GetInstanceID(), m_MetaFlags.back());
        if (m_WriteBack)
            pointer.SetInstanceIDFromTransfer(result, HasOption(kTransferOnLoadingThread));
    }

    void TransferTypelessData(std::vector<uint8_t>&, const char* = nullptr, uint32_t = 0) {}

private:
    uint32_t m_Options;
    PointerRemapFunctor& m_Functor;
    bool m_WriteBack;
    std::vector<uint32_t> m_MetaFlags;
};
