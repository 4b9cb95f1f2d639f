#pragma once

#include "platform/TTreeNodes.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

#include <cstddef>

// Paints the tree's labels and edits them. A selected node has its label highlighted, not the rest of its row, and
// only while the tree has the focus. The label editor takes a label of any length up to kMaxEditedBytes: Qt's default
// limit of 32767 characters would cut a long label even when the user confirms it unchanged. A longer label is not
// opened, nor one with a grapheme cluster longer than the widgets show (kMaxClusterCodePoints): the editor lays out the
// whole text on every key, and a cluster in time that grows with the square of its length.
class LabelDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The line editor lays out its whole text on every key: about 1 µs per character, so 70 ms per key and 0.13 s
    // to open at this size, and a freeze of 40 s on 100 MB.
    static constexpr std::size_t kMaxEditedBytes = 65536;

    LabelDelegate(const TTreeNodes& items, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // Gives the editor that opens its text, selected, if it has not got it yet.
    void Fill() const;

    const TTreeNodes& items_;
    // The editor that has opened without its text yet, and its node.
    mutable QPointer<QWidget> unfilled_;
    mutable QPersistentModelIndex unfilledIndex_;
};
