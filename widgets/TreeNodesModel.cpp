/*
 * Serves an outline store to Qt item views as a one-column tree that can be edited in place.
 * Indexes carry only a node number, so each query turns the index back into that number and asks
 * the store afresh. The store reports its changes to the model as observer, and these become model
 * resets. Between the start and end of a reset, queries answer as for an empty tree.
 */
#include "widgets/TreeNodesModel.h"

#include "platform/Dialogs.h"
#include "widgets/Accessibility.h"
#include "widgets/LocalText.h"
#include "widgets/QtDialogs.h"

TreeNodesModel::TreeNodesModel(TTreeNodes& nodes, QObject* parent) : QAbstractItemModel(parent), nodes_(nodes)
{
    nodes_.SetObserver(this);
}

// The store keeps a pointer to this model, so it must outlive the model and be told to let go
// here.
TreeNodesModel::~TreeNodesModel() { nodes_.SetObserver(nullptr); }

QModelIndex TreeNodesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    // An invalid parent becomes kNoNode, which stands for the root above the top-level rows.
    return createIndex(row, 0, static_cast<quintptr>(nodes_.Child(NodeOf(parent), row)));
}

QModelIndex TreeNodesModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || changing_)
        return {};
    return IndexOf(nodes_.Parent(NodeOf(child)));
}

QModelIndex TreeNodesModel::IndexOf(std::int32_t node) const
{
    if (node == TTreeNodes::kNoNode || changing_)
        return {};
    return createIndex(nodes_.Row(node), 0, static_cast<quintptr>(node));
}

void TreeNodesModel::HideRows()
{
    beginResetModel();
    // Set inside the reset, so that views asking again at its end already get zero rows.
    hidden_ = true;
    endResetModel();
}

int TreeNodesModel::rowCount(const QModelIndex& parent) const
{
    // Children hang from column 0 only, as Qt's tree models conventionally do.
    if (parent.column() > 0 || hidden_ || changing_)
        return 0;
    return nodes_.ChildCount(NodeOf(parent));
}

int TreeNodesModel::columnCount(const QModelIndex&) const { return 1; }

bool TreeNodesModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant TreeNodesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || changing_)
        return {};
    if (role == Qt::AccessibleDescriptionRole) {
        if (countedElsewhere_ && countedElsewhere_(index))
            return {};
        return ChildrenDescription(nodes_.ChildCount(NodeOf(index)));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::AccessibleTextRole)
        return {};
    const std::string_view text = nodes_.Text(NodeOf(index));
    // Only drawing is bounded: an edit starts from the whole text.
    if (role == Qt::EditRole)
        return ToDisplayText(text);
    const QString shown = ToShownText(text, LineBreaks::AsBlanks);
    return role == Qt::AccessibleTextRole ? AccessibleText(shown) : shown;
}

Qt::ItemFlags TreeNodesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || changing_)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TreeNodesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || changing_)
        return false;
    const std::int32_t node = NodeOf(index);
    const QString text = value.toString();
    // An edit that leaves the shown text as it was keeps the node's bytes, even those the locale cannot show.
    if (text == ToDisplayText(nodes_.Text(node)))
        return true;
    // Exceptions must not travel through Qt's event handling, so a failed conversion or store
    // write ends here as a refused edit.
    try {
        nodes_.SetText(node, FromDisplayText(text));
    } catch (...) {
        // Called from inside the editor's commit.
        ShowErrorBoxLater(this, CurrentExceptionMessage());
        return false;
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}
