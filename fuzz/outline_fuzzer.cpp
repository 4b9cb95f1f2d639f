// Loads the input as an outline and checks the tree against a second, independent reading of the format.
#include "knowledge/OutlineLoader.h"
#include "platform/Exceptions.h"
#include "platform/TTreeNodes.h"
#include "platform/TextLines.h"
#include "tests/support/OutlineText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Line {
    std::size_t indent;
    std::string_view text;
};

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "outline property violated: %s\n", what);
        std::abort();
    }
}

// The same format, read another way: cut at the first NUL, make every CR LF and then every lone CR an LF,
// split at LF, and drop the empty piece after a final line end.
std::vector<Line> ReadLines(std::string_view content, std::string& normalised)
{
    content = content.substr(0, content.find('\0'));
    normalised.clear();
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r') {
            normalised += '\n';
            if (i + 1 < content.size() && content[i + 1] == '\n')
                ++i;
        } else {
            normalised += content[i];
        }
    }
    std::vector<Line> lines;
    std::string_view rest(normalised);
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        const std::size_t indent = std::min(line.find_first_not_of(" \t"), line.size());
        lines.push_back({indent, line.substr(indent)});
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    }
    return lines;
}

// The first line two or more deeper than the line before it, or lines.size().
std::size_t FirstLevelError(const std::vector<Line>& lines)
{
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::size_t previous = k == 1 ? 0 : lines[k - 1].indent;
        if (lines[k].indent >= previous + 2)
            return k;
    }
    return lines.size();
}

void CheckInvalidIndex(const TTreeNodes& items, std::int32_t index)
{
    try {
        (void)items.Item(index);
    } catch (const ETreeViewError& e) {
        Check(e.Message() == "Invalid index", "message of Invalid index");
        return;
    }
    Check(false, "an index outside the tree raises");
}

void CheckTree(const TTreeNodes& items, const std::vector<Line>& lines, std::size_t placed)
{
    Check(static_cast<std::size_t>(items.Count()) == placed, "node count is the number of lines placed");
    for (std::int32_t i = 0; i < items.Count(); ++i) {
        const TTreeNode node = items.Item(i);
        const auto line = static_cast<std::size_t>(i);
        Check(node.Text() == lines[line].text, "node k has the text of line k");
        Check(node.Level() == (i == 0 ? 0 : static_cast<std::int32_t>(lines[line].indent)), "level is the indent");
        if (i > 0)
            Check(node.Level() <= items.Level(i - 1) + 1, "at most one level deeper than the node before");
        Check(items.Parent(i) >= TTreeNodes::kNoNode && items.Parent(i) < i, "a parent comes before its child");
        // The parent is the nearest earlier node one level up: the ancestor of the node before at that level.
        std::int32_t expected = node.Level() == 0 ? TTreeNodes::kNoNode : i - 1;
        while (expected != TTreeNodes::kNoNode && items.Level(expected) >= node.Level())
            expected = items.Parent(expected);
        Check(items.Parent(i) == expected, "parent is the nearest node one level up");
        Check(items.Child(items.Parent(i), items.Row(i)) == i, "a node is its parent's child at its row");
    }

    // Depth first through the child lists, the way the view walks the tree, gives the line order.
    std::int32_t next = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> stack{{TTreeNodes::kNoNode, 0}};
    while (!stack.empty()) {
        auto& [parent, row] = stack.back();
        if (row == items.ChildCount(parent)) {
            stack.pop_back();
            continue;
        }
        const std::int32_t child = items.Child(parent, row++);
        Check(child == next++, "outline order is line order");
        stack.emplace_back(child, 0);
    }
    Check(next == items.Count(), "every node is reached from the top level");

    CheckInvalidIndex(items, -1);
    CheckInvalidIndex(items, items.Count());
}

void LoadAndCheck(TTreeNodes& items, std::string_view content, const std::vector<Line>& lines, std::size_t parts)
{
    const std::size_t offending = FirstLevelError(lines);
    std::string error;
    try {
        LoadOutlineText(items, content, parts);
    } catch (const ETreeViewError& e) {
        error = e.Message();
    }
    if (offending == lines.size()) {
        Check(error.empty(), "no level error without a line two deeper");
    } else {
        const Line& line = lines[offending];
        Check(error ==
                  "Invalid level (" + std::to_string(line.indent) + ") for item \"" + std::string(line.text) + "\"",
              "the level error names the offending line");
    }
    CheckTree(items, lines, offending);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    std::string normalised;
    const std::vector<Line> lines = ReadLines(content, normalised);

    // The splitter takes NUL as text; the outline ends before it.
    std::size_t split = 0;
    ForEachLine(content.substr(0, content.find('\0')), [&](std::string_view) { ++split; });
    Check(split == lines.size(), "ForEachLine splits as the outline format says");

    // Twice into one store: the second load must not see anything of the first, and gives the same in runs on
    // worker threads as on one.
    TTreeNodes items;
    LoadAndCheck(items, content, lines, 1);
    LoadAndCheck(items, content, lines, 3);
    return 0;
}
