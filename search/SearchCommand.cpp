#include "search/SearchCommand.h"

#include "platform/Dialogs.h"
#include "search/Lookups.h"

#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr std::string_view kArrow = " -> ";
constexpr std::string_view kSeparator = "------------------------";
} // namespace

void BuildTrail(TTreeNode node, std::string& pathAccumulator, std::string& pathMessage, TStrings& list)
{
    // Climb once to collect the trail, then write it top-down: the same lines and path as inserting three
    // lines at the top per level, without recursion and without moving lines.
    std::vector<TTreeNode> trail;
    trail.reserve(static_cast<std::size_t>(node.Level()) + 1);
    for (TTreeNode level = node; level; level = level.Parent())
        trail.push_back(level);

    std::vector<std::string_view> texts;
    texts.reserve(trail.size());
    for (auto level = trail.rbegin(); level != trail.rend(); ++level)
        texts.push_back(level->Text());
    std::vector<std::string> descriptions = DescribeAssociation(texts);

    std::vector<std::string> lines;
    lines.reserve(texts.size() * 3);
    std::string path;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        lines.emplace_back(texts[k]);
        lines.push_back(std::move(descriptions[k].insert(0, ">> ")));
        lines.emplace_back(kSeparator);
        path += texts[k];
        path += kArrow;
    }
    lines.insert(lines.end(), list.Lines().begin(), list.Lines().end());
    list.Assign(std::move(lines));
    pathAccumulator.insert(0, path);
    pathMessage = pathAccumulator;
}

void SearchKnowledgeBase(const TTreeNodes& items, std::string_view searchText, TStrings& list)
{
    // A copy, since the caller's text may live in the list that is emptied next.
    const std::string text(searchText);
    list.Clear();
    TTreeNode node = FindNodeByText(&items, text);
    if (!node) {
        std::string association;
        AssociationOfValue(text, association);
        if (!association.empty())
            node = FindNodeByText(&items, association);
        // An association that names no node gets the same answer as no association at all.
        if (!node) {
            ShowMessageBox("no_name");
            return;
        }
    }
    std::string pathAccumulator;
    std::string pathMessage;
    BuildTrail(node, pathAccumulator, pathMessage, list);
    pathMessage[pathMessage.size() - 2] = ' ';
    pathMessage[pathMessage.size() - 3] = ' ';
    ShowMessageBox(pathMessage);
}
