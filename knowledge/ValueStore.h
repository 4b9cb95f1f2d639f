#pragma once

#include "knowledge/AttributeTable.h"
#include "platform/ByteBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// The values of one load. Each part of a round (a run of a chunk's lines, walked by one thread) copies its values
// into blocks of its own, taken as it goes, so that the threads never write to one cache line and need no lock; the
// store knows which part of which round each block belongs to, and so the order of any two values in the file. The
// rows of the table refer into it by offsets in units of TextRow::kUnit bytes.
class ValueStore {
public:
    static constexpr std::size_t kBlock = std::size_t{8} << 10;
    static_assert(TextRow::kMaxLength + TextRow::kUnit < kBlock);

    // Where a part's values of a round go: {} at the round's start.
    struct Cursor {
        std::size_t at = 0;
        std::size_t end = 0;
    };

    // A store for runs of up to parts parts a round, in room, emptied, where given (ValueRoom).
    explicit ValueStore(std::size_t parts, std::shared_ptr<ByteBuffer> room = nullptr);

    // Room for the values of a round of bytes of lines, taken on the calling thread before the threads fill it, so
    // that the store does not move meanwhile. EOutOfMemory where the rows' offsets would not reach it.
    void StartRound(std::size_t bytes);
    // Copies value where part's values of this round go, and gives its offset. Inline: the load adds millions.
    std::uint32_t Add(Cursor& cursor, std::size_t part, std::string_view value)
    {
        // A value never reaches the end of its block, so that an empty one too lies in its block.
        if (cursor.end - cursor.at <= value.size()) {
            const std::size_t block = claimed_.fetch_add(kBlock, std::memory_order_relaxed);
            order_[block / kBlock] = Order(part);
            cursor = {std::max(block, TextRow::kUnit), block + kBlock}; // offset 0 is no text
        }
        const std::size_t at = cursor.at;
        std::memcpy(bytes_->Data() + at, value.data(), value.size());
        cursor.at = (at + value.size() + TextRow::kUnit - 1) / TextRow::kUnit * TextRow::kUnit;
        return static_cast<std::uint32_t>(at / TextRow::kUnit);
    }
    // Where part's values of this round lie in the file's order, after those of every round and part before it; and
    // where the value at an offset lies.
    [[nodiscard]] std::uint32_t Order(std::size_t part) const
    {
        return round_ * static_cast<std::uint32_t>(parts_) + static_cast<std::uint32_t>(part);
    }
    [[nodiscard]] std::uint32_t OrderOf(std::uint32_t offset) const { return order_[offset / kUnitsPerBlock]; }
    // Whether the value at offset a comes before the one at b in the file: in a part's round, the lower offset's.
    [[nodiscard]] bool Before(std::uint32_t a, std::uint32_t b) const
    {
        return std::pair(OrderOf(a), a) < std::pair(OrderOf(b), b);
    }
    [[nodiscard]] const std::shared_ptr<ByteBuffer>& Bytes() const { return bytes_; }
    // Gives back the room after the last block.
    void Close();

private:
    static constexpr std::size_t kUnitsPerBlock = kBlock / TextRow::kUnit;

    std::size_t parts_;
    std::shared_ptr<ByteBuffer> bytes_;
    std::atomic<std::size_t> claimed_{0}; // bytes of the blocks taken
    std::uint32_t round_ = 0;
    std::vector<std::uint32_t> order_; // of each block: its round times parts_ plus its part
};

// The room of one load's store of values, kept for the next load to fill again, which touches fresh memory only for
// values beyond those of the load before: a page let go of goes back to the system, whose first touch of it costs
// again (afresh, the attributes row at 10^6, loads in one process, took 1.95 x as long). The window holds one from
// one load to the next (TForm1).
class ValueRoom {
public:
    // The room kept, where nothing else refers into it any more and count is no more entries than its load had, so
    // that the room is about as large as the new values need; otherwise none, and the room is let go of.
    [[nodiscard]] std::shared_ptr<ByteBuffer> Take(std::size_t count);
    void Keep(std::shared_ptr<ByteBuffer> room, std::size_t count)
    {
        room_ = std::move(room);
        count_ = count;
    }

private:
    std::shared_ptr<ByteBuffer> room_;
    std::size_t count_ = 0;
};
