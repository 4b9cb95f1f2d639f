#include "knowledge/ValueStore.h"
#include "knowledge/AttributeTable.h"
#include "platform/WorkerThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A value the store holds: where it came from in the file, and its bytes.
struct Added {
    std::size_t round;
    std::size_t part;
    std::size_t sequence; // within its part's round
    std::uint32_t offset;
    std::string text;
};

std::string_view Stored(const ValueStore& store, const Added& value)
{
    return {store.Bytes()->Data() + std::size_t{value.offset} * TextRow::kUnit, value.text.size()};
}

// Parts of three rounds add values of every length in turns of no order: the store keeps each value whole and
// tells the order of any two in the file, round, then part, then place in the part.
TEST(ValueStore, KeepsEachValueAndTellsTheirOrderInTheFile)
{
    constexpr std::size_t kParts = 4;
    std::mt19937 random(5);
    ValueStore store(kParts);
    std::vector<Added> added;
    for (std::size_t round = 0; round < 3; ++round) {
        // The values of a round are fewer bytes than its lines.
        std::vector<std::string> texts;
        std::size_t bytes = 0;
        for (int k = 0; k < 2000; ++k) {
            texts.emplace_back(random() % (TextRow::kMaxLength + 1), static_cast<char>('a' + k % 26));
            bytes += texts.back().size() + 1;
        }
        store.StartRound(bytes);
        std::vector<ValueStore::Cursor> cursors(kParts);
        std::vector<std::size_t> sequences(kParts);
        for (const std::string& text : texts) {
            const std::size_t part = random() % kParts;
            const std::uint32_t offset = store.Add(cursors[part], part, text);
            added.push_back({round, part, sequences[part]++, offset, text});
        }
    }
    store.Close();
    for (const Added& value : added)
        ASSERT_EQ(Stored(store, value), value.text) << "round " << value.round << ", part " << value.part;
    const auto key = [](const Added& value) { return std::tuple(value.round, value.part, value.sequence); };
    for (int k = 0; k < 20000; ++k) {
        const Added& a = added[random() % added.size()];
        const Added& b = added[random() % added.size()];
        ASSERT_EQ(store.Before(a.offset, b.offset), key(a) < key(b));
    }
}

// Threads claim the entries of a row in whatever order they come to them: each entry holds the value that comes
// first in the file.
TEST(ValueStore, TheValueFirstInTheFileWinsItsEntry)
{
    constexpr std::size_t kParts = 8;
    constexpr std::size_t kEntries = 500;
    TextRow row;
    row.Reset(kEntries);
    ValueStore store(kParts);
    store.StartRound(kParts * 4000 * 8);
    row.Share(store.Bytes());
    std::vector<std::vector<std::uint32_t>> claimed(kParts); // by part: offsets of entry index * 1000 + k
    WorkerTeam team(kParts);
    team.Run(kParts, [&](std::size_t part) {
        std::mt19937 random(static_cast<unsigned>(part));
        ValueStore::Cursor cursor;
        for (int k = 0; k < 4000; ++k) {
            const std::size_t index = random() % kEntries;
            const std::string text = std::to_string(part) + "/" + std::to_string(k);
            const std::uint32_t offset = store.Add(cursor, part, text);
            row.Claim(index, offset, text, [&](std::uint32_t a, std::uint32_t b) { return store.Before(a, b); });
            claimed[part].push_back(static_cast<std::uint32_t>(index));
            claimed[part].push_back(offset);
        }
    });
    std::vector<std::uint32_t> first(kEntries, 0);
    for (const std::vector<std::uint32_t>& part : claimed) {
        for (std::size_t k = 0; k < part.size(); k += 2) {
            std::uint32_t& earliest = first[part[k]];
            if (earliest == 0 || store.Before(part[k + 1], earliest))
                earliest = part[k + 1];
        }
    }
    for (std::size_t index = 0; index < kEntries; ++index) {
        if (first[index] != 0) {
            ASSERT_EQ(row.Held(index), first[index]) << "entry " << index;
        }
    }
}

// Rounds of a file that holds few values: the store takes room for what the rounds kept and one round more, not
// for what the file's size would hold.
TEST(ValueStore, GrowsFromWhatTheRoundsKept)
{
    constexpr std::size_t kRound = std::size_t{8} << 20;
    constexpr std::size_t kParts = 12;
    ValueStore store(kParts);
    for (int round = 0; round < 500; ++round) {
        store.StartRound(kRound);
        ValueStore::Cursor cursor;
        store.Add(cursor, static_cast<std::size_t>(round) % kParts, "value");
    }
    // 500 blocks kept; a round's values take at most a third more than its bytes, and the room doubles.
    EXPECT_LT(store.Bytes()->Capacity(), 2 * (kRound * 4 / 3 + (kParts + 1 + 500) * ValueStore::kBlock));
    store.Close();
    EXPECT_LE(store.Bytes()->Capacity(), 501 * ValueStore::kBlock);
}

} // namespace
