#pragma once

#include "platform/TTreeNodes.h"
#include "widgets/TreeNodesModel.h"

#include <QTreeView>

#include <memory>

// A tree view that holds its own item tree and shows it through a model over the store.
class TTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit TTreeView(QWidget* parent = nullptr);
    ~TTreeView() override;

    [[nodiscard]] TTreeNodes* Items() { return &items_; }
    [[nodiscard]] const TTreeNodes* Items() const { return &items_; }
    [[nodiscard]] TreeNodesModel* NodesModel() { return &model_; }

protected:
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    TTreeNodes items_;
    TreeNodesModel model_;
    std::unique_ptr<QStyle> style_;
};
