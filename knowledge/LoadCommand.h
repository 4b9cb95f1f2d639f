#pragma once

#include "platform/TIniFile.h"

#include <cstddef>
#include <string>

class TTreeNodes;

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
// message box, then fills AttributeTable from files.attributes. Failures escape to the caller, and leave
// NodeCount 0 whichever step they end: the table is never reachable when it was not filled.
void LoadKnowledgeBase(TTreeNodes& items, const KnowledgeBaseFiles& files);

// Resizes AttributeTable to NodeCount entries a row and fills it in one read of the file through ini, in rounds of
// pieceBytes for each of parts threads, whose lines as many threads walk at once (parts 0: one per core, at most
// kMaxAttributeThreads, one thread per piece of the file at most; pieceBytes 0: rounds of kRoundBytes however many
// threads there are, since each round costs its threads a wait for each other). The table is the same for any
// number of threads and any size of piece, down to a byte (for tests). With NodeCount 0 the file is not read.
inline constexpr std::size_t kRoundBytes = std::size_t{8} << 20;
// The walks over the lines are bound by their parsing rather than by memory, and take more threads than
// WorkerThreadCount: on 15 cores, 12 leave three to fault in the store of values ahead of them.
inline constexpr std::size_t kMaxAttributeThreads = 12;
void ReadAttributeTable(TIniFile& ini, std::size_t parts = 0, std::size_t pieceBytes = 0);
