#pragma once

#include "platform/TTreeNodes.h"
#include "widgets/TreeNodesModel.h"

#include <QTreeView>

#include <map>
#include <memory>
#include <vector>

// A tree view that holds its own item tree and shows it through a model over the store.
class TTreeView : public QTreeView {
    Q_OBJECT

public:
    // Qt lays out an expanded subtree with one level of recursion per level of nodes, which overflows the stack
    // near 26,000 levels. `*` expands nodes above this level only, and a node at it or deeper stays expanded only
    // while every node above it is, so that no layout recurses deeper than this.
    static constexpr int kDeepestExpandedLevel = 1000;

    explicit TTreeView(QWidget* parent = nullptr);
    ~TTreeView() override;

    [[nodiscard]] TTreeNodes* Items() { return &items_; }
    [[nodiscard]] const TTreeNodes* Items() const { return &items_; }
    [[nodiscard]] TreeNodesModel* NodesModel() { return &model_; }

    void doItemsLayout() override;
    void reset() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void ExpandBelow(std::int32_t node);
    void OnExpanded(const QModelIndex& index);
    void OnCollapsed(const QModelIndex& index);
    // Collapses the expanded nodes of [first, end) at kDeepestExpandedLevel or deeper, and with Levels::All the
    // others too; gives those others.
    enum class Levels { Deep, All };
    std::vector<std::int32_t> Forget(std::int32_t first, std::int32_t end, Levels levels);
    [[nodiscard]] std::int32_t SubtreeEnd(std::int32_t node) const;
    [[nodiscard]] bool RoomToLayOut() const;

    static constexpr std::size_t kBytesPerRow = 40;
    static constexpr std::size_t kRowsLaidOutUnchecked = 100'000;

    TTreeNodes items_;
    TreeNodesModel model_;
    std::unique_ptr<QStyle> style_;
    // Whether a node at kDeepestExpandedLevel or deeper may be expanded.
    bool deepExpansions_ = false;
    bool forgetting_ = false;
    bool anyExpanded_ = false;
    std::size_t errorBoxesAtReset_ = 0; // ErrorBoxesShown when the store last changed
    // The descendants that were expanded when a node was collapsed, by node: expanded again when it opens.
    std::map<std::int32_t, std::vector<std::int32_t>> collapsedBelow_;
};
