#include "widgets/TTreeView.h"

#include "widgets/AnnounceCurrentItem.h"

#include <limits>

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QHelpEvent>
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
            painter->drawLine(centre.x(), r.top(), centre.x(), (option->state & State_Sibling) ? r.bottom() : centre.y());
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

// The label editor takes a label of any length: Qt's default limit of 32767 characters would cut a long label
// even when the user confirms it unchanged.
class LabelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(std::numeric_limits<int>::max());
        return editor;
    }
};

} // namespace

TTreeView::TTreeView(QWidget* parent)
    : QTreeView(parent), model_(items_), style_(std::make_unique<BranchLinesStyle>())
{
    setStyle(style_.get());
    setModel(&model_);
    setItemDelegate(new LabelDelegate(this));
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
}

TTreeView::~TTreeView()
{
    setModel(nullptr);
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
