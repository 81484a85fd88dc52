#pragma once
// A sparse bitmap over the address space that records which 16-byte addresses start a live block of the
// system heap. Inner tables are indexed by slices of the address; the leaf is 16 words of 32 bits indexed
// by bits 12-9, and bits 8-4 pick the bit. On 64-bit machines two levels above the 32-bit ones cover the
// 47-bit user address space (and one bit more):
//   bits 47-40 (256 entries), 39-32 (256), 31-25 (128), 24-18 (128), 17-13 (32), leaf 12-9, bit 8-4.
// Every table has one extra trailing word that counts the live addresses recorded below it; a table whose
// count drops to 0 is freed and its parent entry cleared. Not thread-safe: the owner locks.
#include <cstddef>
#include <cstdint>

class AddressBitmap
{
public:
    AddressBitmap() = default;
    ~AddressBitmap();
    AddressBitmap(const AddressBitmap&) = delete;
    AddressBitmap& operator=(const AddressBitmap&) = delete;

    // Records a 16-byte aligned address. newTableBytes receives the size of the tables created on the way.
    // False, with nothing changed, when the address lies outside the covered range or a table could not
    // be had from the system.
    bool Set(uintptr_t address, size_t& newTableBytes);
    // Removes a recorded address; returns the size of the tables that were freed.
    size_t Clear(uintptr_t address);
    bool Test(uintptr_t address) const;
    // Frees every table.
    void Release();

    static size_t InnerTableBytes(int level);
    static size_t LeafTableBytes();
    static int InnerLevelCount();

private:
    uintptr_t* m_Root = nullptr;
};
