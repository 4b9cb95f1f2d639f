#pragma once

#include "platform/TStrings.h"

#include <QAbstractListModel>

// Shows the lines of a TStrings in a list view, without copying them, each on one line.
class StringsModel : public QAbstractListModel, private StoreObserver {
    Q_OBJECT

public:
    explicit StringsModel(TStrings& strings, QObject* parent = nullptr);
    ~StringsModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void AboutToReset() override { beginResetModel(); }
    void Reset() override { endResetModel(); }

    TStrings& strings_;
};
