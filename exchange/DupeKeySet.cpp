/*
 * A hash set of strings with open addressing and linear probing. A key's text is copied into a
 * block, an entry records where it lies with its length and hash, and a slot holds the entry's
 * number plus one. Insert and Contains both look through SlotOf, which relies on Insert and
 * Reserve keeping at least half the slots free. Keys cannot be removed singly; Clear drops them
 * all.
 */
#include "exchange/DupeKeySet.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t cMinSlots = 64;

// The slot count must be a power of two, because Mask (size - 1) replaces a modulo.
std::size_t PowerOfTwoAtLeast(std::size_t n)
{
    std::size_t p = cMinSlots;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

std::uint32_t TDupeKeySet::HashOf(QStringView key)
{
    const std::size_t h = qHash(key, 0);
    // Folds the upper half of the 64-bit hash into the 32 bits an entry keeps.
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void TDupeKeySet::Reserve(qsizetype count)
{
    if (count <= 0)
        return;
    const auto n = static_cast<std::size_t>(count);
    // Example: 100 keys ask for 200 slots and get 256. The table never shrinks here.
    Entries.reserve(n);
    // At most half the slots taken: short probe runs.
    if (PowerOfTwoAtLeast(n * 2) > Slots.size())
        Grow(PowerOfTwoAtLeast(n * 2));
}

std::size_t TDupeKeySet::SlotOf(QStringView key, std::uint32_t hash) const
{
    // Needs a table with slots, so Insert grows first and Contains returns early on an empty set.
    // The free slots guarantee that the probe ends.
    for (std::size_t i = hash & Mask;; i = (i + 1) & Mask) {
        const std::uint32_t at = Slots[i];
        if (at == 0)
            return i;
        // Hash and length are compared first, so text is read almost only for a real match.
        const TEntry &e = Entries[at - 1];
        // An empty key has no text to compare (and may have no buffer at all).
        if (e.Hash == hash && e.Length == static_cast<std::uint32_t>(key.size())
            && (key.isEmpty() || std::memcmp(TextOf(e), key.utf16(), key.size() * sizeof(char16_t)) == 0))
            return i;
    }
}

void TDupeKeySet::Grow(std::size_t size)
{
    Slots.assign(size, 0);
    Mask = size - 1;
    // Entries are distinct and carry their hash, so they are placed again without touching any
    // text.
    for (std::size_t n = 0; n < Entries.size(); ++n) {
        std::size_t i = Entries[n].Hash & Mask;
        while (Slots[i] != 0)
            i = (i + 1) & Mask;
        Slots[i] = static_cast<std::uint32_t>(n + 1);
    }
}

bool TDupeKeySet::Insert(QStringView key)
{
    // Growing must come before SlotOf, since it moves every slot. The 33rd key needs 66 slots, so
    // a table of 64 becomes 128.
    if ((Entries.size() + 1) * 2 > Slots.size())
        Grow(PowerOfTwoAtLeast((Entries.size() + 1) * 2));
    const std::uint32_t hash = HashOf(key);
    const std::size_t slot = SlotOf(key, hash);
    if (Slots[slot] != 0)
        return false;
    const auto length = static_cast<std::uint32_t>(key.size());
    // BlockUsed never exceeds cBlockChars, so the subtraction cannot wrap. With 65530 units used,
    // a key of 10 starts a new block and the last 6 stay unused.
    if (Blocks.empty() || length > cBlockChars - BlockUsed) {
        Blocks.emplace_back(new char16_t[std::max(cBlockChars, length)]);
        BlockUsed = 0;
    }
    if (length > 0)
        std::memcpy(Blocks.back().get() + BlockUsed, key.utf16(), length * sizeof(char16_t));
    Entries.push_back(TEntry{static_cast<std::uint32_t>(Blocks.size() - 1), BlockUsed, length, hash});
    // A key longer than a block has a block of its own, full at once.
    BlockUsed = std::min(cBlockChars, BlockUsed + length);
    Slots[slot] = static_cast<std::uint32_t>(Entries.size());
    return true;
}

bool TDupeKeySet::Contains(QStringView key) const
{
    if (Entries.empty())
        return false;
    return Slots[SlotOf(key, HashOf(key))] != 0;
}

void TDupeKeySet::Clear()
{
    // The blocks go back, not only their contents.
    std::vector<std::unique_ptr<char16_t[]>>().swap(Blocks);
    // Marks the block as full, the same state as in a new set.
    BlockUsed = cBlockChars;
    std::vector<TEntry>().swap(Entries);
    std::vector<std::uint32_t>().swap(Slots);
    Mask = 0;
}
