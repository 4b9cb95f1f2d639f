#include "knowledge/LoadCommand.h"

#include "knowledge/AttributeTable.h"
#include "knowledge/OutlineLoader.h"
#include "platform/Dialogs.h"
#include "platform/SystemFiles.h"
#include "platform/TIniFile.h"
#include "platform/TTreeNodes.h"

#include <optional>

std::string AttributeFilePath()
{
    const std::string program = ProgramFileName();
    const std::size_t slash = program.rfind('/');
    return (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + "bd.ini";
}

void LoadKnowledgeBase(TTreeNodes& items)
{
    std::optional<BusyCursor> busy(std::in_place);
    items.Clear();
    NodeCount = 0;
    LoadOutlineFile(items, "bd.txt");
    TIniFile ini(AttributeFilePath());
    NodeCount = items.Count();
    busy.reset();
    ShowMessageBox(std::to_string(NodeCount));

    busy.emplace();
    ReadAttributeTable(ini);
}

void ReadAttributeTable(TIniFile& ini)
{
    // Every entry is written below: dropping the old texts first keeps one table in memory, not two.
    ResizeAttributeTable(0);
    ResizeAttributeTable(static_cast<std::size_t>(NodeCount));
    const auto count = static_cast<std::size_t>(NodeCount);
    for (const auto& [row, section] : {std::pair{associations, "associations"}, std::pair{parameters, "parameters"},
                                       std::pair{values, "values"}}) {
        TextRow& entries = AttributeTable[row];
        ini.ReadNumbered(section, "item", count, "",
                         [&](std::size_t i, std::string_view text) { entries.Set(i, text); });
    }
}
