#pragma once

#include "platform/TTreeNodes.h"

#include <QAbstractItemModel>

#include <functional>

// Shows a TTreeNodes store in a view: an index's internalId is the node's index in outline order; nothing is copied.
class TreeNodesModel : public QAbstractItemModel, private StoreObserver {
    Q_OBJECT

public:
    explicit TreeNodesModel(TTreeNodes& nodes, QObject* parent = nullptr);
    ~TreeNodesModel() override;

    [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] bool hasChildren(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    [[nodiscard]] QModelIndex IndexOf(std::int32_t node) const;
    // Shows no rows until the store changes again: for a view that has no room to lay them out.
    void HideRows();
    // Whether assistive technology hears a node's children counted elsewhere than in its description, which omits it.
    void SetChildrenCountedElsewhere(std::function<bool(const QModelIndex&)> counted)
    {
        countedElsewhere_ = std::move(counted);
    }

private:
    // Between the two the store changes, and the windows may repaint meanwhile (KeepWindowPainted): the model
    // shows no rows and reads nothing of the store, also for indexes that a view kept from before.
    void AboutToReset() override
    {
        beginResetModel();
        changing_ = true;
    }
    void Reset() override
    {
        changing_ = false;
        hidden_ = false;
        endResetModel();
    }
    [[nodiscard]] static std::int32_t NodeOf(const QModelIndex& index)
    {
        return index.isValid() ? static_cast<std::int32_t>(index.internalId()) : TTreeNodes::kNoNode;
    }

    TTreeNodes& nodes_;
    std::function<bool(const QModelIndex&)> countedElsewhere_;
    bool hidden_ = false;
    bool changing_ = false;
};
