#pragma once

#include <string>

class TTreeNodes;
class ValueRoom;

// The two files of a knowledge base. An empty attribute path stands for no attribute file: every entry empty.
struct KnowledgeBaseFiles {
    std::string outline;
    std::string attributes;
};

// "bd.txt" in the working directory, and "bd.ini" beside the executable (AttributeFilePathFor).
[[nodiscard]] KnowledgeBaseFiles DefaultKnowledgeBaseFiles();

// The directory part of the executable's path (up to and including the last '/') plus "bd.ini"; empty when the
// path is empty, since the system could not tell where the executable is: no attribute file is read then,
// rather than one from some other folder.
[[nodiscard]] std::string AttributeFilePathFor(const std::string& programFileName);

// The load command: replaces items with the outline of files.outline, sets NodeCount, shows the count in the
// message box, then fills AttributeTable from files.attributes, in the room of the values of the load before that
// room keeps, where given (ReadAttributeTable). Failures escape to the caller, and leave NodeCount 0 whichever step
// they end: the table is never reachable when it was not filled.
void LoadKnowledgeBase(TTreeNodes& items, const KnowledgeBaseFiles& files, ValueRoom* room = nullptr);
