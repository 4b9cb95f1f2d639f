#include "knowledge/AttributeTable.h"

#include "platform/Dialogs.h"
#include "platform/Memory.h"

std::int32_t NodeCount = 0;
std::vector<TextRow> AttributeTable;

void TextRow::Reset(std::size_t count)
{
    // Assigning {} would keep the room: it assigns an empty list.
    entries_ = std::vector<Entry>();
    Share(nullptr);
    if (count == 0)
        return;
    entries_.reserve(count);
    AdvisePages(entries_.data(), entries_.capacity() * sizeof(Entry), PageKind::Huge);
    FaultIn(entries_.data(), entries_.capacity() * sizeof(Entry));
    // A large row's first touch takes a while: in pieces, between which the window repaints.
    while (entries_.size() + kRepaintStride < count) {
        entries_.resize(entries_.size() + kRepaintStride);
        KeepWindowPainted();
    }
    entries_.resize(count);
}

void TextRow::Share(std::shared_ptr<const ByteBuffer> store)
{
    store_ = std::move(store);
    base_ = store_ ? store_->Data() : "";
}

void ResizeAttributeTable(std::size_t count)
{
    AttributeTable.resize(3);
    for (TextRow& row : AttributeTable)
        row.Reset(0);
    for (TextRow& row : AttributeTable)
        row.Reset(count);
}
