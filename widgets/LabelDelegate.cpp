#include "widgets/LabelDelegate.h"

#include "platform/Dialogs.h"

#include <QLineEdit>

#include <limits>
#include <string>

LabelDelegate::LabelDelegate(const TTreeNodes& items, QObject* parent) : QStyledItemDelegate(parent), items_(items) {}

QWidget* LabelDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    // Each character takes at least one byte, so the length in bytes bounds what the editor would lay out.
    if (items_.Text(static_cast<std::int32_t>(index.internalId())).size() > kMaxEditedBytes) {
        // Shown once the view has given up opening the editor, outside its event handling.
        QMetaObject::invokeMethod(
            const_cast<LabelDelegate*>(this),
            [] { ShowErrorBox("Cannot edit a label longer than " + std::to_string(kMaxEditedBytes) + " bytes"); },
            Qt::QueuedConnection);
        return nullptr;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setMaxLength(std::numeric_limits<int>::max());
    return editor;
}
