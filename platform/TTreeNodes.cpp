#include "platform/TTreeNodes.h"

#include "platform/Exceptions.h"
#include "platform/SystemFiles.h"

#include <algorithm>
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
    nodes_ = std::vector<Node>();
    edited_ = std::vector<std::string>();
    buffer_ = ByteBuffer();
    childStart_ = std::vector<std::int32_t>();
    childList_ = std::vector<std::int32_t>();
    topLevelCount_ = 0;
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
    // Room for every node and its place in the child index, or for none: room for the nodes alone could leave
    // none for the index, and then not a single node could be placed. Only a hint: appending reports a real
    // shortage.
    count = std::min(count, kMaxCount);
    try {
        ReserveRoom(count);
    } catch (const std::bad_alloc&) {
        nodes_ = std::vector<Node>();
        childStart_ = std::vector<std::int32_t>();
        childList_ = std::vector<std::int32_t>();
    }
}

void TTreeNodes::ReserveRoom(std::size_t count)
{
    // The child index first: with room for it, building it when the update ends cannot fail.
    const bool fresh = nodes_.capacity() == 0;
    childStart_.reserve(count + 2);
    childList_.reserve(count);
    nodes_.reserve(count);
    if (fresh) {
        AdviseHugePages(nodes_.data(), nodes_.capacity() * sizeof(Node));
        AdviseHugePages(childList_.data(), childList_.capacity() * sizeof(std::int32_t));
        AdviseHugePages(childStart_.data(), childStart_.capacity() * sizeof(std::int32_t));
    }
}

std::int32_t TTreeNodes::AppendGrowing(std::int32_t parent, std::size_t textOffset, std::size_t textLength)
{
    if (nodes_.size() >= kMaxCount)
        throw EOutOfResources("Unable to insert an item");
    try {
        if (nodes_.size() >= std::min(nodes_.capacity(), childList_.capacity()))
            ReserveRoom(std::min(std::max<std::size_t>(nodes_.size() * 2, 64), kMaxCount));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Unable to insert an item");
    }
    const std::int32_t level = parent == kNoNode ? 0 : nodes_[parent].level + 1;
    const std::int32_t row = ChildCount(parent);
    nodes_.push_back({textOffset, textLength, parent, level, row, 0});
    ++(parent == kNoNode ? topLevelCount_ : nodes_[parent].childCount);
    childIndexStale_ = true;
    return Count() - 1;
}

void TTreeNodes::SetText(std::int32_t index, std::string_view text)
{
    Node& node = nodes_[index];
    if (node.textOffset & kEdited) {
        edited_[node.textOffset & ~kEdited].assign(text);
    } else {
        edited_.emplace_back(text);
        node.textOffset = kEdited | (edited_.size() - 1);
    }
    node.textLength = text.size();
}

std::int32_t TTreeNodes::ChildCount(std::int32_t parent) const
{
    // The child index is a tenth the size of the nodes: a view that asks every top-level node for its children
    // reads it, rather than a node record each time.
    if (!childIndexStale_ && !childStart_.empty())
        return childStart_[parent + 2] - childStart_[parent + 1];
    return parent == kNoNode ? topLevelCount_ : nodes_[parent].childCount;
}

std::int32_t TTreeNodes::Child(std::int32_t parent, std::int32_t row) const
{
    return childList_[childStart_[parent + 1] + row];
}

void TTreeNodes::BuildChildIndex()
{
    // Counting sort by parent: each node's children end up contiguous, in outline order.
    childIndexStale_ = false;
    if (nodes_.empty())
        return;
    childStart_.assign(nodes_.size() + 2, 0);
    childList_.resize(nodes_.size());
    std::int32_t next = topLevelCount_;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        childStart_[i + 1] = next;
        next += nodes_[i].childCount;
    }
    childStart_[nodes_.size() + 1] = next;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Node& node = nodes_[i];
        childList_[childStart_[node.parent + 1] + node.row] = static_cast<std::int32_t>(i);
    }
}
