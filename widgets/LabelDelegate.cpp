#include "widgets/LabelDelegate.h"

#include "widgets/LocalText.h"
#include "widgets/QtDialogs.h"

#include <QLineEdit>

#include <limits>
#include <string>
#include <utility>

LabelDelegate::LabelDelegate(const TTreeNodes& items, QObject* parent) : QStyledItemDelegate(parent), items_(items) {}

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
