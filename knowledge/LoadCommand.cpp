#include "knowledge/LoadCommand.h"

#include "knowledge/AttributeLoad.h"
#include "knowledge/AttributeTable.h"
#include "knowledge/OutlineLoader.h"
#include "platform/Dialogs.h"
#include "platform/SystemFiles.h"
#include "platform/TIniFile.h"
#include "platform/TTreeNodes.h"

std::string AttributeFilePathFor(const std::string& programFileName)
{
    const std::size_t slash = programFileName.rfind('/');
    if (slash == std::string::npos)
        return {};
    return programFileName.substr(0, slash + 1) + "bd.ini";
}

KnowledgeBaseFiles DefaultKnowledgeBaseFiles() { return {"bd.txt", AttributeFilePathFor(ProgramFileName())}; }

void LoadKnowledgeBase(TTreeNodes& items, const KnowledgeBaseFiles& files, ValueRoom* room)
{
    {
        const BusyCursor busy;
        // The tree's one clear: before the outline is opened, so that a file that cannot be opened leaves no tree, and
        // the old tree's memory is given back before the new one is read.
        items.Clear();
        NodeCount = 0;
        LoadOutlineFile(items, files.outline);
        NodeCount = items.Count();
    }
    ShowMessageBox(std::to_string(NodeCount));

    const BusyCursor busy;
    TIniFile ini(files.attributes);
    try {
        ReadAttributeTable(ini, room);
    } catch (...) {
        // As after a failed outline load: no lookup reaches a table that is not whole.
        NodeCount = 0;
        ResizeAttributeTable(0);
        throw;
    }
}
