#include "knowledge/AttributeTable.h"

#include "platform/Dialogs.h"
#include "platform/SystemFiles.h"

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
        AdviseHugePages(entries_.data(), entries_.capacity() * sizeof(Entry));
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
    // Read before the append, which may move the text when it is one of the row's own.
    const std::uint32_t head = Head(text);
    entries_[index] = {AppendOwnText<std::uint32_t>(own_, text), head};
}

void TextRow::Share(std::shared_ptr<const ByteBuffer> text)
{
    shared_ = std::move(text);
    sharedBase_ = shared_ ? shared_->Data() : "";
}

void TextRow::Unshare()
{
    if (!shared_)
        return;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const Ref text = entries_[index].text;
        if (text.Store() == TextStore::Own)
            continue;
        if (text.Length() != 0)
            Set(index, (*this)[index]);
        else if (text != Ref())
            entries_[index] = kGivenEmpty;
    }
    Share(nullptr);
}

void ResizeAttributeTable(std::size_t count)
{
    AttributeTable.resize(3);
    for (TextRow& row : AttributeTable)
        row.Resize(count);
}
