/*
 * Serves the lines of a TStrings to a list view, converting a line each time the view asks for it.
 * The model observes the strings from its construction to its destruction, so they must outlive
 * it.
 */
#include "widgets/StringsModel.h"

#include "widgets/Accessibility.h"
#include "widgets/BidiIsolation.h"
#include "widgets/LocalText.h"

StringsModel::StringsModel(TStrings& strings, QObject* parent) : QAbstractListModel(parent), strings_(strings)
{
    strings_.SetObserver(this);
}

StringsModel::~StringsModel() { strings_.SetObserver(nullptr); }

int StringsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a line, which has no rows.
    return parent.isValid() ? 0 : static_cast<int>(strings_.Count());
}

QVariant StringsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    const QString line = ToShownText(strings_[static_cast<std::size_t>(index.row())], LineBreaks::AsBlanks);
    // Isolated for drawing only; assistive technology reads the plain line.
    return role == Qt::DisplayRole ? IsolateJoinedTexts(line) : AccessibleText(line);
}
