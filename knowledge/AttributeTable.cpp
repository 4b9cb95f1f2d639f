#include "knowledge/AttributeTable.h"

#include "platform/SystemFiles.h"

#include <new>

std::int32_t NodeCount = 0;
std::vector<TextRow> AttributeTable;

void TextRow::resize(std::size_t count)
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
    entries_.resize(count);
}

void TextRow::Set(std::size_t index, std::string_view text)
{
    // Offsets and lengths are 31 and 32 bits wide.
    if (text.size() >= kOwn || own_.size() + text.size() > UINT32_MAX)
        throw std::bad_alloc();
    // Read before the append, which may move the text when it is one of the row's own.
    const std::uint32_t head = Head(text);
    const auto offset = static_cast<std::uint32_t>(own_.size());
    own_.append(text);
    entries_[index] = {offset, static_cast<std::uint32_t>(text.size()) | kOwn, head};
}

void TextRow::Share(std::shared_ptr<const ByteBuffer> text)
{
    shared_ = std::move(text);
    sharedBase_ = shared_ ? shared_->data() : "";
}

void TextRow::Unshare()
{
    if (!shared_)
        return;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const Entry entry = entries_[index];
        if (entry.length != 0 && !(entry.length & kOwn))
            Set(index, (*this)[index]);
    }
    Share(nullptr);
}

void TextRow::SetShared(std::size_t index, std::string_view text)
{
    const char* const begin = sharedBase_;
    const char* const end = shared_ ? begin + shared_->size() : begin;
    if (text.empty()) {
        entries_[index] = kGivenEmpty;
    } else if (shared_ && text.data() >= begin && text.data() + text.size() <= end &&
               static_cast<std::size_t>(text.data() - begin) <= UINT32_MAX && text.size() < kOwn) {
        entries_[index] = {static_cast<std::uint32_t>(text.data() - begin), static_cast<std::uint32_t>(text.size()),
                           Head(text)};
    } else {
        Set(index, text);
    }
}

void ResizeAttributeTable(std::size_t count)
{
    AttributeTable.resize(3);
    for (TextRow& row : AttributeTable)
        row.resize(count);
}
