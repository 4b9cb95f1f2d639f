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
    ResizeAttributeTable(static_cast<std::size_t>(NodeCount));
    for (std::int32_t i = 0; i < NodeCount; ++i) {
        const std::string key = "item" + std::to_string(i);
        AttributeTable[associations].Set(i, ini.ReadString("associations", key, ""));
        AttributeTable[parameters].Set(i, ini.ReadString("parameters", key, ""));
        AttributeTable[values].Set(i, ini.ReadString("values", key, ""));
    }
}
