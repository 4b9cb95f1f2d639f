#include "knowledge/AttributeTable.h"

#include "platform/Memory.h"

std::int32_t NodeCount = 0;
std::vector<TextRow> AttributeTable;

void TextRow::Reset(std::size_t count)
{
    // Fresh pages read as zeros, the entries never given: they are faulted in, not written, since writing them made
    // first-ready at 10^7 take 0.376-0.409 s against 0.310-0.381 s.
    entries_ = ByteBuffer();
    count_ = 0;
    Share(nullptr);
    entries_.Reserve(count * sizeof(Entry));
    FaultIn(entries_.Data(), count * sizeof(Entry));
    count_ = count;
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
