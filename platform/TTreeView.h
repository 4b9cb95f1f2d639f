#pragma once

#include "platform/TTreeNodes.h"
#include "platform/TreeNodesModel.h"

#include <QTreeView>

#include <memory>
#include <string>

// A tree view that holds its own item tree and shows it through a model over the store.
class TTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit TTreeView(QWidget* parent = nullptr);
    ~TTreeView() override;

    [[nodiscard]] TTreeNodes* Items() { return &items_; }
    [[nodiscard]] const TTreeNodes* Items() const { return &items_; }
    [[nodiscard]] TreeNodesModel* NodesModel() { return &model_; }

    // Replaces the tree with the outline that the file holds; see LoadOutlineFile.
    void LoadFromFile(const std::string& fileName);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    TTreeNodes items_;
    TreeNodesModel model_;
    std::unique_ptr<QStyle> style_;
};
