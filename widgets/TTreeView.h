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
    // Qt lays out an expanded subtree with one level of recursion per level of nodes, which overflows the stack.
    // `*` expands nodes above a deepest level only, and a node at it or deeper stays expanded only while every
    // node above it is, so that no layout recurses deeper than that level: as deep as the stack that was left when
    // the tree was last reset holds with a margin, and no deeper than kMaxExpandedLevel.
    static constexpr std::int32_t kMaxExpandedLevel = 1000;

    explicit TTreeView(QWidget* parent = nullptr);
    ~TTreeView() override;

    [[nodiscard]] TTreeNodes* Items() { return &items_; }

    void doItemsLayout() override;
    void reset() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void ExpandBelow(std::int32_t node);
    void OnExpanded(const QModelIndex& index);
    void OnCollapsed(const QModelIndex& index);
    // Collapses the expanded nodes of [first, end) at deepestExpandedLevel_ or deeper, with Levels::All the others
    // too, and gives those others.
    enum class Levels { Deep, All };
    std::vector<std::int32_t> Forget(std::int32_t first, std::int32_t end, Levels levels);
    [[nodiscard]] std::int32_t SubtreeEnd(std::int32_t node) const;
    // Whether Qt has the memory to lay out this many rows: it does not survive running out there.
    [[nodiscard]] static bool RoomToLayOut(std::size_t rows);
    // Whether the view may open node, showing `shown` more rows; if not, says so in the error box.
    bool RoomToOpen(std::int32_t shown);
    // Whether the mouse event would open a node that the view has no room to show; it is then said so.
    bool RefusesToOpen(const QMouseEvent* event);

    static constexpr std::size_t kBytesPerRow = 40;
    static constexpr std::size_t kRowsLaidOutUnchecked = 100'000;

    TTreeNodes items_;
    TreeNodesModel model_;
    std::unique_ptr<QStyle> style_;
    std::int32_t deepestExpandedLevel_ = kMaxExpandedLevel;
    // Whether a node at deepestExpandedLevel_ or deeper may be expanded.
    bool deepExpansions_ = false;
    bool forgetting_ = false;
    bool anyExpanded_ = false;
    std::size_t errorBoxesAtReset_ = 0; // ErrorBoxesShown when the store last changed
    // The descendants that were expanded when a node was collapsed, by node: expanded again when it opens.
    std::map<std::int32_t, std::vector<std::int32_t>> collapsedBelow_;
};
