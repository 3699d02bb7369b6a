#pragma once
// The duplicate keys of an ADIF import: a million of them for a big log.
// Kept in a few large blocks instead of one string and one hash node per
// key, so filling the set takes no allocation per key and freeing it is
// instant (a QSet of a million strings took most of a second to free and
// stalled the window's thread meanwhile).
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

class TDupeKeySet
{
public:
    // Room for count keys without growing the table.
    void Reserve(qsizetype count);
    // True when the key was not in the set.
    bool Insert(QStringView key);
    bool Contains(QStringView key) const;
    qsizetype Size() const { return static_cast<qsizetype>(Entries.size()); }
    void Clear();

private:
    struct TEntry
    {
        std::uint32_t Block, From, Length, Hash;
    };
    // Blocks of text that never move: a growing single buffer was copied
    // whole, tens of milliseconds at a time.
    static constexpr std::uint32_t cBlockChars = 1u << 16;
    std::vector<std::unique_ptr<char16_t[]>> Blocks;
    std::uint32_t BlockUsed = cBlockChars;
    std::vector<TEntry> Entries;
    std::vector<std::uint32_t> Slots; // entry number + 1; 0 is a free slot
    std::size_t Mask = 0;

    static std::uint32_t HashOf(QStringView key);
    // The slot that holds key, or the free slot where it belongs.
    std::size_t SlotOf(QStringView key, std::uint32_t hash) const;
    const char16_t *TextOf(const TEntry &e) const { return Blocks[e.Block].get() + e.From; }
    void Grow(std::size_t size);
};
