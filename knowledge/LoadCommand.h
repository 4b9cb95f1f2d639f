#pragma once

#include <string>

class TIniFile;
class TTreeNodes;

// The load command: replaces items with the outline of "bd.txt" in the working directory, sets NodeCount,
// shows the count in the message box, then fills AttributeTable from "bd.ini" beside the executable.
// Failures of the outline load escape to the caller.
void LoadKnowledgeBase(TTreeNodes& items);

// Resizes AttributeTable to NodeCount entries a row and reads every entry through ini, index by index.
void ReadAttributeTable(TIniFile& ini);

// The directory part of the executable's path (up to and including the last '/') plus "bd.ini".
[[nodiscard]] std::string AttributeFilePath();
