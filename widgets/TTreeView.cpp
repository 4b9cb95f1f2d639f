#include "widgets/TTreeView.h"

#include "platform/Dialogs.h"
#include "platform/Memory.h"
#include "widgets/Accessibility.h"
#include "widgets/AnnounceCurrentItem.h"
#include "widgets/LabelDelegate.h"
#include "widgets/QtDialogs.h"
#include "widgets/ScreenFit.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOption>
#include <QTextLayout>
#include <QToolTip>

namespace {

constexpr const char* kNoRoomToShow = "Not enough memory to show the tree";

// The stack of a level of an expanded subtree in Qt's recursive layout, with a margin (Qt 6.4: 320 bytes on x86-64).
constexpr std::size_t kStackPerLevel = 1024;
// The stack that handling an event takes besides the layout's recursion.
constexpr std::size_t kStackReserve = std::size_t{64} << 10;

// How many levels a recursive layout may go down from here: the stack that the limit leaves.
std::int32_t LevelsTheStackHolds(std::int32_t most)
{
    const std::size_t left = StackLeft();
    const std::size_t levels = left > kStackReserve ? (left - kStackReserve) / kStackPerLevel : 0;
    return static_cast<std::int32_t>(std::min<std::size_t>(levels, static_cast<std::size_t>(most)));
}

// Draws the dotted lines that join nodes, then the style's own expand and collapse buttons; the selection covers
// no branches (the label delegate highlights the label alone).
class BranchLinesStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_ItemView_ShowDecorationSelected)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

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

// The lines in which a tooltip shows text within room: broken where the text is wider, anywhere in a word too long
// for it, and cut with "…" after as many lines as room holds, with a margin of a line on every side; empty where
// room cannot hold one line so. A tooltip is a window of its own, which would take its size in pixels of memory:
// 35489 pixels wide for a label of 10001 characters, 554 MB at a device pixel ratio of 10, and at 417 (a screen
// two pixels high) one line took 411 MB.
QString LinesWithin(const QString& text, const QFont& font, const QSize& room)
{
    const QFontMetricsF metrics(font);
    const qreal width = room.width() - 2 * metrics.height();
    const auto most = static_cast<qsizetype>((room.height() - 2 * metrics.height()) / metrics.lineSpacing());
    if (width < metrics.height() || most < 1)
        return {};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == most) {
            lines.back() += QChar(0x2026);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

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

    deepestExpandedLevel_ = LevelsTheStackHolds(kMaxExpandedLevel);
    connect(this, &QTreeView::expanded, this, &TTreeView::OnExpanded);
    connect(this, &QTreeView::collapsed, this, &TTreeView::OnCollapsed);
    AnnounceExpansion(this);
    model_.SetChildrenCountedElsewhere([this](const QModelIndex& node) { return ChildrenHeardFromList(this, node); });
}

TTreeView::~TTreeView() { setModel(nullptr); }

void TTreeView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !itemsExpandable()) {
        QTreeView::keyPressEvent(event);
        return;
    }
    const auto node = static_cast<std::int32_t>(current.internalId());
    if (event->key() == Qt::Key_Asterisk) {
        ExpandBelow(node);
        // What the item view does with the key besides: a keyboard search for "*".
        QAbstractItemView::keyPressEvent(event);
        return;
    }
    // Right opens a closed node (Left where the tree runs from right to left), + opens it always.
    const int opening = isRightToLeft() ? Qt::Key_Left : Qt::Key_Right;
    if ((event->key() == Qt::Key_Plus || event->key() == opening) && !isExpanded(current) &&
        !RoomToOpen(items_.ChildCount(node)))
        return;
    QTreeView::keyPressEvent(event);
}

bool TTreeView::RefusesToOpen(const QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid() || !itemsExpandable() || isExpanded(index) || model_.rowCount(index) == 0)
        return false;
    // Qt opens a node on a double click on its row, and on a press (or in some styles a release) on its button,
    // which fills the indentation before its label.
    const QRect label = visualRect(index);
    const bool onButton = isRightToLeft() ? at.x() > label.right() && at.x() <= label.right() + indentation()
                                          : at.x() < label.left() && at.x() >= label.left() - indentation();
    const bool opens =
        event->type() == QEvent::MouseButtonDblClick
            ? expandsOnDoubleClick()
            : onButton && event->type() == style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this);
    return opens && !RoomToOpen(model_.rowCount(index));
}

void TTreeView::mousePressEvent(QMouseEvent* event)
{
    if (!RefusesToOpen(event))
        QTreeView::mousePressEvent(event);
}

void TTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!RefusesToOpen(event))
        QTreeView::mouseReleaseEvent(event);
}

void TTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!RefusesToOpen(event))
        QTreeView::mouseDoubleClickEvent(event);
}

void TTreeView::ExpandBelow(std::int32_t node)
{
    if (items_.Level(node) >= deepestExpandedLevel_) {
        if (RoomToOpen(items_.ChildCount(node)))
            expand(model_.IndexOf(node));
        return;
    }
    const std::int32_t end = SubtreeEnd(node);
    if (!RoomToOpen(end - node - 1))
        return;
    // Marked while a layout is pending, which costs nothing per node, then laid out once.
    scheduleDelayedItemsLayout();
    for (std::int32_t i = node; i < end; ++i)
        if (items_.Level(i) < deepestExpandedLevel_ && items_.ChildCount(i) > 0)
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
    if (items_.Level(node) >= deepestExpandedLevel_)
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
    std::vector<std::int32_t> below = Forget(node + 1, SubtreeEnd(node), Levels::All);
    if (!below.empty())
        collapsedBelow_[node] = std::move(below);
}

std::vector<std::int32_t> TTreeView::Forget(std::int32_t first, std::int32_t end, Levels levels)
{
    std::vector<std::int32_t> kept;
    bool pending = false;
    forgetting_ = true;
    for (std::int32_t i = first; i < end; ++i) {
        const bool deep = items_.Level(i) >= deepestExpandedLevel_;
        if ((!deep && levels == Levels::Deep) || items_.ChildCount(i) == 0)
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

bool TTreeView::RoomToLayOut(std::size_t rows)
{
    if (rows < kRowsLaidOutUnchecked)
        return true;
    // Qt keeps a record of 40 bytes per shown row and grows it to the next power of two.
    return CanMap(rows * 2 * kBytesPerRow);
}

bool TTreeView::RoomToOpen(std::int32_t shown)
{
    // All nodes may be shown once any was expanded.
    const std::int32_t rows = anyExpanded_ ? items_.Count() : model_.rowCount() + shown;
    if (RoomToLayOut(static_cast<std::size_t>(rows)))
        return true;
    ShowErrorBoxLater(this, kNoRoomToShow);
    return false;
}

void TTreeView::doItemsLayout()
{
    if (!RoomToLayOut(static_cast<std::size_t>(anyExpanded_ ? items_.Count() : model_.rowCount()))) {
        if (std::exchange(anyExpanded_, false)) {
            collapseAll(); // lays out again, the top level alone
            return;
        }
        // A load that failed for want of memory says so, before this box or after it: one box for one load.
        const std::size_t shown = errorBoxesAtReset_;
        model_.HideRows();
        ShowErrorBoxLater(this, kNoRoomToShow, shown);
    }
    // A layout of the whole view goes through every expanded node from the top.
    if (deepExpansions_) {
        Forget(0, items_.Count(), Levels::Deep);
        deepExpansions_ = false;
    }
    QTreeView::doItemsLayout();
}

void TTreeView::reset()
{
    deepestExpandedLevel_ = LevelsTheStackHolds(kMaxExpandedLevel);
    errorBoxesAtReset_ = ErrorBoxesShown();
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
    const QScreen* screen = ScreenAt(help->globalPos());
    const QString lines = screen ? LinesWithin(text, QToolTip::font(), FreeArea(*screen).size()) : QString();
    if (lines.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(lines, Qt::WhiteSpaceNoWrap), viewport(), shown);
    return true;
}

void TTreeView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    AnnounceCurrentItem(this);
}
