#include "platform/TTreeNodes.h"

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Memory.h"

#include <algorithm>
#include <cstring>
#include <new>

std::string_view TTreeNode::Text() const { return owner_->Text(index_); }

std::int32_t TTreeNode::Level() const { return owner_->Level(index_); }

TTreeNode TTreeNode::Parent() const
{
    const std::int32_t parent = owner_->Parent(index_);
    return parent == TTreeNodes::kNoNode ? TTreeNode() : TTreeNode(owner_, parent);
}

TTreeNode TTreeNodes::Item(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        throw ETreeViewError("Invalid index");
    return TTreeNode(this, index);
}

void TTreeNodes::Clear()
{
    BeginUpdate();
    // Assigning {} would keep the room: it assigns an empty list.
    records_ = ByteBuffer();
    count_ = 0;
    edited_ = std::string();
    heldAside_ = std::vector<TextRef<std::size_t>>();
    buffer_ = ByteBuffer();
    childStart_ = std::vector<std::int32_t>();
    childList_ = std::vector<std::int32_t>();
    childIndexStale_ = false;
    EndUpdate();
}

void TTreeNodes::BeginUpdate()
{
    if (updateDepth_++ == 0 && observer_)
        observer_->AboutToReset();
}

void TTreeNodes::EndUpdate()
{
    if (--updateDepth_ != 0)
        return;
    if (childIndexStale_)
        BuildChildIndex();
    if (observer_)
        observer_->Reset();
}

void TTreeNodes::SetBuffer(ByteBuffer buffer) { buffer_ = std::move(buffer); }

void TTreeNodes::Reserve(std::size_t count)
{
    // Room for every node and its place in the child index, or for none: room for the nodes alone could leave none
    // for the index, and then no node could be placed. Only a hint: appending reports a real shortage.
    count = std::min(count, kMaxCount);
    try {
        ReserveRoom(count);
    } catch (const std::bad_alloc&) {
        records_ = ByteBuffer();
        childStart_ = std::vector<std::int32_t>();
        childList_ = std::vector<std::int32_t>();
    }
}

void TTreeNodes::ReserveRoom(std::size_t count)
{
    // The child index first: with room for it, building it when the update ends cannot fail.
    const bool fresh = childList_.capacity() == 0;
    childStart_.reserve(count + 2);
    childList_.reserve(count);
    records_.Reserve(count * sizeof(Node));
    if (fresh) {
        AdvisePages(childList_.data(), childList_.capacity() * sizeof(std::int32_t), PageKind::Huge);
        AdvisePages(childStart_.data(), childStart_.capacity() * sizeof(std::int32_t), PageKind::Huge);
    }
}

std::int32_t TTreeNodes::AppendGrowing(std::int32_t parent, std::size_t textOffset, std::size_t textLength)
{
    if (count_ >= kMaxCount)
        throw EOutOfResources("Unable to insert an item");
    const bool fits = FitsRecord(textOffset, textLength);
    try {
        if (!HasRoomFor(1))
            ReserveRoom(std::min(std::max<std::size_t>(count_ * 2, 64), kMaxCount));
        if (!fits)
            heldAside_.push_back(TextRef<std::size_t>(TextStore::Shared, textOffset, textLength));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Unable to insert an item");
    }
    const Ref text = fits ? Ref(TextStore::Shared, textOffset, textLength) : kHeldAside(heldAside_.size() - 1);
    const std::int32_t level = parent == kNoNode ? 0 : Records()[parent].level + 1;
    Records()[count_] = {text, parent, level};
    childIndexStale_ = true;
    return static_cast<std::int32_t>(count_++);
}

TextRef<std::size_t> TTreeNodes::FullRef(std::int32_t index) const
{
    const Ref text = Records()[index].text;
    if (text == kHeldAside(text.Offset()))
        return heldAside_[text.Offset()];
    return {text.Store(), text.Offset(), text.Length()};
}

void TTreeNodes::SetRef(std::int32_t index, TextRef<std::size_t> ref)
{
    Ref& text = Records()[index].text;
    const bool heldAside = text == kHeldAside(text.Offset());
    if (ref.Store() == TextStore::Own && Ref::Fits(ref.Offset(), ref.Length()) && ref.Length() < Ref::kMaxLength) {
        if (heldAside)
            heldAside_[text.Offset()] = {};
        text = Ref(TextStore::Own, ref.Offset(), ref.Length());
    } else if (heldAside) {
        heldAside_[text.Offset()] = ref;
    } else {
        heldAside_.push_back(ref);
        text = kHeldAside(heldAside_.size() - 1);
    }
}

void TTreeNodes::SetText(std::int32_t index, std::string_view text)
{
    const TextRef<std::size_t> ref = FullRef(index);
    // A text no longer than the node's last edit is written over it: only a longer one takes more room.
    if (ref.Store() == TextStore::Own && text.size() <= ref.Length()) {
        if (!text.empty())
            std::memmove(edited_.data() + ref.Offset(), text.data(), text.size());
        SetRef(index, TextRef<std::size_t>(TextStore::Own, ref.Offset(), text.size()));
    } else {
        SetRef(index, AppendOwnText<std::size_t>(edited_, text));
    }
}

TTreeNodes::Builder TTreeNodes::Build(std::size_t count)
{
    return Builder(HasRoomFor(count) && FitsRecord(0, buffer_.Size()) ? this : nullptr, count);
}

std::int32_t TTreeNodes::ChildCount(std::int32_t parent) const
{
    if (childStart_.empty())
        return 0;
    return childStart_[parent + 2] - childStart_[parent + 1];
}

std::int32_t TTreeNodes::Child(std::int32_t parent, std::int32_t row) const
{
    return childList_[childStart_[parent + 1] + row];
}

std::int32_t TTreeNodes::Row(std::int32_t index) const
{
    // A parent's children lie in the child index in ascending order.
    const std::int32_t slot = Parent(index) + 1;
    const auto begin = childList_.begin() + childStart_[slot];
    return static_cast<std::int32_t>(std::lower_bound(begin, childList_.begin() + childStart_[slot + 1], index) -
                                     begin);
}

void TTreeNodes::BuildChildIndex()
{
    // Counting sort by parent: each node's children end up contiguous, in outline order. Slot s is for the
    // children of node s - 1, slot 0 for the top-level nodes; a node's parent comes before it, so the last node
    // has no children and the slots' bounds fit in Count() + 2.
    childIndexStale_ = false;
    if (count_ == 0)
        return;
    const Node* const nodes = Records();
    childStart_.assign(count_ + 2, 0);
    childList_.resize(count_);
    for (std::size_t i = 0; i < count_; ++i)
        ++childStart_[static_cast<std::size_t>(nodes[i].parent + 3)];
    KeepWindowPainted();
    // Now childStart_[s + 1] is where slot s begins; placing the children moves it on to where slot s ends.
    for (std::size_t s = 1; s < childStart_.size(); ++s)
        childStart_[s] += childStart_[s - 1];
    for (std::size_t i = 0; i < count_; ++i)
        childList_[childStart_[static_cast<std::size_t>(nodes[i].parent + 2)]++] = static_cast<std::int32_t>(i);
}
