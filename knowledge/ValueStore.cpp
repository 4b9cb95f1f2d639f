#include "knowledge/ValueStore.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <new>

ValueStore::ValueStore(std::size_t parts, std::shared_ptr<ByteBuffer> room)
    : parts_(parts), bytes_(room ? std::move(room) : std::make_shared<ByteBuffer>())
{
    bytes_->Resize(0);
}

void ValueStore::StartRound(std::size_t bytes)
{
    ++round_;
    // A part takes a new block when a value does not fit what is left of its block, which holds kFilled bytes of
    // values by then: the round's values, fewer than its bytes, take at most this many blocks, a third more.
    constexpr std::size_t kFilled = kBlock - TextRow::kMaxLength - TextRow::kUnit;
    const std::size_t claimed = claimed_.load(std::memory_order_relaxed);
    const std::size_t most = claimed + (bytes / kFilled + parts_ + 1) * kBlock;
    if (most / TextRow::kUnit > UINT32_MAX)
        throw EOutOfMemory("Out of memory");
    order_.resize(most / kBlock + 1);
    if (most <= bytes_->Capacity())
        return;
    // Doubled, so that the store moves a few times in a load, or as large as the round needs where memory is short.
    try {
        bytes_->Reserve(std::max(most, std::min(bytes_->Capacity() * 2, UINT32_MAX * TextRow::kUnit)));
    } catch (const std::bad_alloc&) {
        bytes_->Reserve(most);
    }
}

void ValueStore::Close()
{
    bytes_->Resize(claimed_.load(std::memory_order_relaxed));
    bytes_->ShrinkToFit();
}

std::shared_ptr<ByteBuffer> ValueRoom::Take(std::size_t count)
{
    std::shared_ptr<ByteBuffer> room = std::move(room_);
    if (room && (room.use_count() > 1 || count > count_))
        room.reset();
    return room;
}
