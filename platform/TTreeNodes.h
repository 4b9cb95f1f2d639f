#pragma once

#include "platform/ByteBuffer.h"
#include "platform/Memory.h"
#include "platform/StoreObserver.h"
#include "platform/TextRef.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

class TTreeNodes;

// A handle to one node of a TTreeNodes store: the store and the node's index in outline order.
// A default-constructed handle is "no node". A handle stands for nothing once the store is cleared.
class TTreeNode {
public:
    TTreeNode() = default;
    TTreeNode(const TTreeNodes* owner, std::int32_t index) : owner_(owner), index_(index) {}

    explicit operator bool() const { return owner_ != nullptr; }
    bool operator==(const TTreeNode&) const = default;

    [[nodiscard]] std::string_view Text() const;
    [[nodiscard]] std::int32_t Level() const;
    [[nodiscard]] TTreeNode Parent() const;

private:
    const TTreeNodes* owner_ = nullptr;
    std::int32_t index_ = -1;
};

// The item tree: every node in outline order in one flat array, texts as byte ranges of one buffer.
// Nodes are only ever appended in outline order (by the outline loader) or removed all at once.
class TTreeNodes {
public:
    static constexpr std::int32_t kNoNode = -1;
    static constexpr std::size_t kMaxCount = std::numeric_limits<std::int32_t>::max();

    TTreeNodes() = default;

    [[nodiscard]] std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
    // The node at an index in outline order; throws ETreeViewError "Invalid index" outside 0..Count()-1.
    [[nodiscard]] TTreeNode Item(std::int32_t index) const;
    void Clear();

    // Updates nest; views are told once, when the outermost update begins and when it ends.
    void BeginUpdate();
    void EndUpdate();

    // Loading. The buffer holds the texts; Append takes a node's text as a range of it and places the node
    // as the last child of parent (kNoNode for a top-level node). Throws EOutOfResources when full.
    void SetBuffer(ByteBuffer buffer);
    [[nodiscard]] std::string_view Buffer() const { return buffer_.View(); }
    // Room for count nodes in an empty store, as a hint: where there is none, the room grows as nodes come.
    void Reserve(std::size_t count);
    std::int32_t Append(std::int32_t parent, std::size_t textOffset, std::size_t textLength)
    {
        // Inline while the room for the node and its place in the child index is already there and the text
        // fits the record: the loader appends a node for each of millions of lines.
        if (!HasRoomFor(1) || !FitsRecord(textOffset, textLength))
            return AppendGrowing(parent, textOffset, textLength);
        const std::int32_t level = parent == kNoNode ? 0 : Records()[parent].level + 1;
        Records()[count_] = {Ref(TextStore::Shared, textOffset, textLength), parent, level};
        childIndexStale_ = true;
        return static_cast<std::int32_t>(count_++);
    }

    // Loading on several threads: count more nodes at once, their records unwritten, where the room reserved holds
    // them and a record holds any text of the buffer (a builder that is false otherwise). Place writes each record
    // once, from any thread, with a text of the buffer, a parent and a level of the caller's, which must agree once
    // every node is placed (SetParent mends a parent). Commit keeps the first count nodes; without it, none stay.
    class Builder {
    public:
        Builder(const Builder&) = delete;
        Builder& operator=(const Builder&) = delete;
        ~Builder()
        {
            if (nodes_)
                nodes_->count_ = first_;
        }
        explicit operator bool() const { return nodes_ != nullptr; }

        void Place(std::int32_t index, std::size_t textOffset, std::size_t textLength, std::int32_t parent,
                   std::int32_t level)
        {
            nodes_->Records()[index] = {Ref(TextStore::Shared, textOffset, textLength), parent, level};
        }
        void SetParent(std::int32_t index, std::int32_t parent) { nodes_->Records()[index].parent = parent; }
        // Faults in the part-th of parts shares of the child index's room on a placing thread, not at the update's
        // end (in a new process, the outline's load at 10^6 took 1.14 x as long without).
        void FaultInChildIndex(std::size_t part, std::size_t parts) const
        {
            const std::size_t count = nodes_->count_;
            constexpr std::size_t kIndex = sizeof(std::int32_t);
            FaultInShare(nodes_->childStart_.data(), std::min(nodes_->childStart_.capacity(), count + 2) * kIndex, part,
                         parts);
            FaultInShare(nodes_->childList_.data(), std::min(nodes_->childList_.capacity(), count) * kIndex, part,
                         parts);
        }
        void Commit(std::size_t count)
        {
            nodes_->count_ = std::min(nodes_->count_, first_ + count);
            nodes_ = nullptr;
        }

    private:
        friend class TTreeNodes;
        // No nodes where nodes is null.
        Builder(TTreeNodes* nodes, std::size_t count) : nodes_(nodes), first_(nodes ? nodes->count_ : 0)
        {
            if (nodes) {
                nodes->count_ += count;
                nodes->childIndexStale_ = true;
            }
        }

        TTreeNodes* nodes_;
        std::size_t first_;
    };
    [[nodiscard]] Builder Build(std::size_t count);

    // A confirmed label edit.
    void SetText(std::int32_t index, std::string_view text);

    // Inline, since a lookup asks it of every node in turn.
    [[nodiscard]] std::string_view Text(std::int32_t index) const
    {
        const Ref text = Records()[index].text;
        if (text == kHeldAside(text.Offset())) [[unlikely]]
            return heldAside_[text.Offset()].In(buffer_.Data(), edited_.data());
        return text.In(buffer_.Data(), edited_.data());
    }
    [[nodiscard]] std::int32_t Level(std::int32_t index) const { return Records()[index].level; }
    [[nodiscard]] std::int32_t Parent(std::int32_t index) const { return Records()[index].parent; }
    // Position among the parent's children (or among the top-level nodes); valid outside an update.
    [[nodiscard]] std::int32_t Row(std::int32_t index) const;
    // Children of a node, or top-level nodes for kNoNode. Valid outside an update.
    [[nodiscard]] std::int32_t ChildCount(std::int32_t parent) const;
    [[nodiscard]] std::int32_t Child(std::int32_t parent, std::int32_t row) const;

    void SetObserver(StoreObserver* observer) { observer_ = observer; }

private:
    // Sixteen bytes a node, since each byte of millions of records is a first touch: the text as a 32-bit
    // reference, the row and the children in the child index (a full reference, 24 bytes a node, would raise the
    // load's peak at 10^6 from 1.18 x both files to 1.23 x). A text that the reference cannot hold (past the first
    // 4 GiB of the outline, 2 GiB long) is held aside in full, 16 bytes more.
    using Ref = TextRef<std::uint32_t>;
    struct Node {
        Ref text; // into buffer_, into edited_ once edited, or kHeldAside
        std::int32_t parent;
        std::int32_t level;
    };
    // The reference of a node whose text is heldAside_[slot]: an own text of a length that no record holds.
    static constexpr Ref kHeldAside(std::size_t slot) { return Ref(TextStore::Own, slot, Ref::kMaxLength); }
    static bool FitsRecord(std::size_t offset, std::size_t length)
    {
        return Ref::Fits(offset, length) && length < Ref::kMaxLength;
    }
    // Whether reserved room holds count more nodes and their places in the child index.
    [[nodiscard]] bool HasRoomFor(std::size_t count) const
    {
        return count <= RecordCapacity() - count_ && count <= childList_.capacity() - count_ &&
               count <= kMaxCount - count_;
    }
    // The node's text reference in full.
    [[nodiscard]] TextRef<std::size_t> FullRef(std::int32_t index) const;
    // Gives the node the text of ref, held aside where the record cannot hold it; std::bad_alloc without room.
    void SetRef(std::int32_t index, TextRef<std::size_t> ref);

    [[nodiscard]] Node* Records() { return reinterpret_cast<Node*>(records_.Data()); }
    [[nodiscard]] const Node* Records() const { return reinterpret_cast<const Node*>(records_.Data()); }
    [[nodiscard]] std::size_t RecordCapacity() const { return records_.Capacity() / sizeof(Node); }

    std::int32_t AppendGrowing(std::int32_t parent, std::size_t textOffset, std::size_t textLength);
    // Room for count nodes, their child index's first; std::bad_alloc when there is none.
    void ReserveRoom(std::size_t count);
    void BuildChildIndex();

    ByteBuffer buffer_;
    std::string edited_; // the texts of confirmed edits
    std::vector<TextRef<std::size_t>> heldAside_;
    // The records on pages of their own, first touched by the loader's threads, growing by moving pages, not records.
    ByteBuffer records_;
    std::size_t count_ = 0;
    // Children of node i are childList_[childStart_[i + 1] ... childStart_[i + 2]); slot 0 holds the top level.
    std::vector<std::int32_t> childStart_;
    std::vector<std::int32_t> childList_;
    bool childIndexStale_ = false;
    int updateDepth_ = 0;
    StoreObserver* observer_ = nullptr;
};
