#pragma once

#include <cstddef>

class TIniFile;
class ValueRoom;

// Gives AttributeTable three rows of NodeCount entries (ResizeAttributeTable) and fills them from the keys item0 ..
// item<NodeCount - 1> of the sections "associations", "parameters" and "values" of ini, read once. Each chunk of
// the file is a round: its lines are split into runs, which threads threads walk at once (0: one per core, fewer runs
// in a small chunk), copying the values into the store (ValueStore) and giving them to their entries; the first key
// of a number in the first section of a name wins (TextRow::Claim, by the file's order that the store keeps). The
// table is the same for any number of threads and any size of chunk. A file that reads as empty leaves every entry
// empty; with NodeCount 0 it is not read. The values go into the room that room kept, where given and it may be
// filled again, and it keeps theirs.
void ReadAttributeTable(TIniFile& ini, ValueRoom* room = nullptr, std::size_t threads = 0);
