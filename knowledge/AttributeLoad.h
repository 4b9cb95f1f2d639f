#pragma once

#include <cstddef>

class TIniFile;
class ValueRoom;

// The most threads that walk the attribute file's lines: the walks are bound by their parsing rather than by memory.
inline constexpr std::size_t kMaxAttributeThreads = 12;

// Gives AttributeTable three rows of NodeCount entries (ResizeAttributeTable) and fills them from the keys item0 ..
// item<NodeCount - 1> of the sections "associations", "parameters" and "values" of ini, read once. Each chunk of
// the file is a round: its lines are split into runs, one for each of threads threads, which walk them at once,
// copy the values they find into the store of values (ValueStore) and give them to their entries; the first key of
// a number in the first section of a name wins (TextRow::Claim, by the file's order that the store keeps).
// threads 0: one for each core of the process, at most kMaxAttributeThreads, but fewer for a file smaller than a
// chunk, so that each takes as many bytes as on a chunk. The table is the same for any number of threads and any
// size of chunk. A file that reads as empty leaves every entry empty; with NodeCount 0 it is not read. The values are
// kept in the room that room kept of the load before, where given and it may be filled again, and room then keeps
// theirs.
void ReadAttributeTable(TIniFile& ini, ValueRoom* room = nullptr, std::size_t threads = 0);
