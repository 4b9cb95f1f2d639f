#include "knowledge/AttributeTable.h"

#include "platform/Dialogs.h"
#include "platform/Memory.h"

#include <stdexcept>

std::int32_t NodeCount = 0;
std::vector<TextRow> AttributeTable;

void TextRow::Resize(std::size_t count)
{
    if (count == 0) {
        // Assigning {} would keep the room: it assigns an empty list.
        entries_ = std::vector<Entry>();
        shared_.reset();
        sharedBase_ = "";
        own_ = std::string();
        return;
    }
    if (entries_.capacity() == 0) {
        entries_.reserve(count);
        AdvisePages(entries_.data(), entries_.capacity() * sizeof(Entry), PageKind::Huge);
    }
    // A large row's first touch takes a while: in pieces, between which the window repaints.
    while (entries_.size() + kRepaintStride < count && entries_.size() + kRepaintStride <= entries_.capacity()) {
        entries_.resize(entries_.size() + kRepaintStride);
        KeepWindowPainted();
    }
    entries_.resize(count);
}

void TextRow::Set(std::size_t index, std::string_view text)
{
    if (text.size() > kMaxLength)
        throw std::length_error("A text longer than an entry holds");
    // Read before the append, which may move the text when it is one of the row's own.
    const std::uint32_t key = Key(text);
    const TextRef<std::uint32_t> copy = AppendOwnText<std::uint32_t>(own_, text);
    entries_[index] = {static_cast<std::uint32_t>(copy.Offset()), key | kOwnBit};
}

void TextRow::Share(std::shared_ptr<const ByteBuffer> text)
{
    shared_ = std::move(text);
    sharedBase_ = shared_ ? shared_->Data() : "";
}

void ResizeAttributeTable(std::size_t count)
{
    AttributeTable.resize(3);
    for (TextRow& row : AttributeTable)
        row.Resize(count);
}
