#include "widgets/TTreeView.h"

#include "platform/Dialogs.h"
#include "widgets/Accessibility.h"
#include "widgets/AnnounceCurrentItem.h"
#include "widgets/LabelDelegate.h"

#include <cstdlib>

#include <utility>

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolTip>

namespace {

// Draws the dotted lines that join nodes, then the style's own expand and collapse buttons.
class BranchLinesStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_IndicatorBranch) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QRect r = option->rect;
        const QPoint centre = r.center();
        painter->save();
        QPen pen(option->palette.color(QPalette::Mid), 1, Qt::DotLine);
        painter->setPen(pen);
        if (option->state & (State_Item | State_Sibling))
            painter->drawLine(centre.x(), r.top(), centre.x(),
                              (option->state & State_Sibling) ? r.bottom() : centre.y());
        if (option->state & State_Item)
            painter->drawLine(centre.x(), centre.y(), r.right(), centre.y());
        painter->restore();
        if (option->state & State_Children) {
            // Only the button: the style must not draw its own lines over ours.
            QStyleOption button(*option);
            button.state &= ~(State_Item | State_Sibling);
            QProxyStyle::drawPrimitive(element, &button, painter, widget);
        }
    }
};

} // namespace

TTreeView::TTreeView(QWidget* parent) : QTreeView(parent), model_(items_), style_(std::make_unique<BranchLinesStyle>())
{
    setStyle(style_.get());
    setModel(&model_);
    setItemDelegate(new LabelDelegate(items_, this));
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(true);
    setSortingEnabled(false);
    setAnimated(false);
    setAutoExpandDelay(-1);
    setDragEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setTextElideMode(Qt::ElideRight);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    header()->setStretchLastSection(true);

    // The selection is highlighted only while the tree has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Inactive, QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Inactive, QPalette::Text));
    setPalette(colours);

    connect(this, &QTreeView::expanded, this, &TTreeView::OnExpanded);
    connect(this, &QTreeView::collapsed, this, &TTreeView::OnCollapsed);
    AnnounceExpansion(this);
}

TTreeView::~TTreeView() { setModel(nullptr); }

void TTreeView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (event->key() != Qt::Key_Asterisk || !current.isValid() || !itemsExpandable()) {
        QTreeView::keyPressEvent(event);
        return;
    }
    ExpandBelow(static_cast<std::int32_t>(current.internalId()));
    // What the item view does with the key besides: a keyboard search for "*".
    QAbstractItemView::keyPressEvent(event);
}

void TTreeView::ExpandBelow(std::int32_t node)
{
    if (items_.Level(node) >= kDeepestExpandedLevel) {
        expand(model_.IndexOf(node));
        return;
    }
    // Marked while a layout is pending, which costs nothing per node, then laid out once.
    scheduleDelayedItemsLayout();
    const std::int32_t end = SubtreeEnd(node);
    for (std::int32_t i = node; i < end; ++i)
        if (items_.Level(i) < kDeepestExpandedLevel && items_.ChildCount(i) > 0)
            expand(model_.IndexOf(i));
    executeDelayedItemsLayout();
}

std::int32_t TTreeView::SubtreeEnd(std::int32_t node) const
{
    const std::int32_t level = items_.Level(node);
    std::int32_t end = node + 1;
    while (end < items_.Count() && items_.Level(end) > level)
        ++end;
    return end;
}

void TTreeView::OnExpanded(const QModelIndex& index)
{
    const auto node = static_cast<std::int32_t>(index.internalId());
    anyExpanded_ = true;
    if (items_.Level(node) >= kDeepestExpandedLevel)
        deepExpansions_ = true;
    const auto memo = collapsedBelow_.find(node);
    if (memo == collapsedBelow_.end())
        return;
    const std::vector<std::int32_t> below = std::move(memo->second);
    collapsedBelow_.erase(memo);
    // Hidden until now, so marking them costs nothing while a layout is pending; the one layout is linear.
    scheduleDelayedItemsLayout();
    for (const std::int32_t descendant : below)
        expand(model_.IndexOf(descendant));
}

void TTreeView::OnCollapsed(const QModelIndex& index)
{
    if (forgetting_)
        return;
    // Qt would lay out the expanded descendants again one insertion at a time when the node opens, which on a
    // large subtree takes minutes, and with one level of recursion each. They are collapsed now and expanded
    // again together when the node opens.
    const auto node = static_cast<std::int32_t>(index.internalId());
    std::vector<std::int32_t> below = Forget(node + 1, SubtreeEnd(node), true);
    if (!below.empty())
        collapsedBelow_[node] = std::move(below);
}

std::vector<std::int32_t> TTreeView::Forget(std::int32_t first, std::int32_t end, bool all)
{
    std::vector<std::int32_t> kept;
    bool pending = false;
    forgetting_ = true;
    for (std::int32_t i = first; i < end; ++i) {
        const bool deep = items_.Level(i) >= kDeepestExpandedLevel;
        if ((!deep && !all) || items_.ChildCount(i) == 0)
            continue;
        const QModelIndex index = model_.IndexOf(i);
        if (!isExpanded(index))
            continue;
        // With a layout pending, collapsing a node only forgets it; otherwise Qt searches the laid-out rows.
        if (!std::exchange(pending, true))
            scheduleDelayedItemsLayout();
        collapse(index);
        if (!deep)
            kept.push_back(i);
    }
    forgetting_ = false;
    return kept;
}

bool TTreeView::RoomToLayOut() const
{
    // Qt keeps a record of 40 bytes per shown row and grows it to the next power of two, and it does not survive
    // a failed allocation there. All nodes may be shown once any was expanded.
    const std::size_t rows = static_cast<std::size_t>(anyExpanded_ ? items_.Count() : model_.rowCount());
    if (rows < kRowsLaidOutUnchecked)
        return true;
    void* room = std::malloc(rows * 2 * kBytesPerRow);
    std::free(room);
    return room != nullptr;
}

void TTreeView::doItemsLayout()
{
    if (!RoomToLayOut()) {
        if (std::exchange(anyExpanded_, false)) {
            collapseAll(); // lays out again, the top level alone
            return;
        }
        model_.HideRows();
        QMetaObject::invokeMethod(
            this, [] { ShowErrorBox("Not enough memory to show the tree"); }, Qt::QueuedConnection);
    }
    // A layout of the whole view goes through every expanded node from the top.
    if (deepExpansions_) {
        Forget(0, items_.Count(), false);
        deepExpansions_ = false;
    }
    QTreeView::doItemsLayout();
}

void TTreeView::reset()
{
    deepExpansions_ = false;
    anyExpanded_ = false;
    collapsedBelow_.clear();
    QTreeView::reset();
}

void TTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab and Shift+Tab in the label editor have confirmed the edit by now. They leave the tree along the window's
    // tab order, as they do from the tree itself, instead of opening an editor on the next or previous node.
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    if (!next && hint != QAbstractItemDelegate::EditPreviousItem) {
        QTreeView::closeEditor(editor, hint);
        return;
    }
    QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    QWidget::focusNextPrevChild(next);
}

bool TTreeView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeView::viewportEvent(event);
    // A tooltip only for a label that is cut, and always as plain text.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid()) {
        QToolTip::hideText();
        return true;
    }
    const QRect shown = visualRect(index).intersected(viewport()->rect());
    const QString text = index.data().toString();
    const int needed = sizeHintForIndex(index).width();
    if (needed <= shown.width()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap), viewport(), shown);
    return true;
}

void TTreeView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    AnnounceCurrentItem(this);
}
