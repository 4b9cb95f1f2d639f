#include "widgets/LabelDelegate.h"

#include "widgets/LocalText.h"
#include "widgets/QtDialogs.h"

#include <QEvent>
#include <QLineEdit>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

LabelDelegate::LabelDelegate(const TTreeNodes& items, QObject* parent) : QStyledItemDelegate(parent), items_(items) {}

void LabelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem label(option);
    // The selection shows only while the tree has the focus.
    if (!option.widget || !option.widget->hasFocus())
        label.state &= ~QStyle::State_Selected;
    // The cell runs to the tree's edge, and the style highlights and frames the whole of it: a selected or current
    // cell is narrowed to its label, at the start of the line. Others are drawn alike either way, unmeasured.
    if (label.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
        const int width = std::min(option.rect.width(), sizeHint(option, index).width());
        if (option.direction == Qt::RightToLeft)
            label.rect.setLeft(option.rect.right() + 1 - width);
        else
            label.rect.setWidth(width);
    }
    QStyledItemDelegate::paint(painter, label, index);
}

QWidget* LabelDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    // Each character takes at least one byte, so the length in bytes bounds how many characters the editor would
    // lay out; the cost of each grows with the length of its cluster, which the second bound holds.
    std::string refusal;
    if (items_.Text(static_cast<std::int32_t>(index.internalId())).size() > kMaxEditedBytes)
        refusal = "Cannot edit a label longer than " + std::to_string(kMaxEditedBytes) + " bytes";
    else if (HasOverlongCluster(index.data(Qt::EditRole).toString()))
        refusal = "Cannot edit a label with more than " + std::to_string(kMaxClusterCodePoints - 1) +
                  " marks on one character";
    if (!refusal.empty()) {
        // Shown once the view has given up opening the editor.
        ShowErrorBoxLater(const_cast<LabelDelegate*>(this), std::move(refusal));
        return nullptr;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setMaxLength(std::numeric_limits<int>::max());
    return editor;
}

void LabelDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (editor->hasFocus()) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    // The view fills an editor that opens, and selects its text, before it gives it the focus. A screen reader
    // that hears the text change first takes the editor for the focus already and does not announce it, so it
    // is filled once the view has given it the focus; before a key or a confirmation if those come first.
    unfilled_ = editor;
    unfilledIndex_ = index;
    const auto fill = [this] { Fill(); };
    QMetaObject::invokeMethod(editor, fill, Qt::QueuedConnection);
}

void LabelDelegate::Fill() const
{
    QWidget* editor = unfilled_.data();
    if (!editor)
        return;
    unfilled_.clear();
    if (!unfilledIndex_.isValid())
        return;
    QStyledItemDelegate::setEditorData(editor, unfilledIndex_);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->selectAll();
}

void LabelDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (editor == unfilled_)
        Fill();
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool LabelDelegate::eventFilter(QObject* object, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (object == unfilled_ && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress ||
                                type == QEvent::InputMethod || type == QEvent::FocusOut))
        Fill();
    return QStyledItemDelegate::eventFilter(object, event);
}
