#pragma once

#include <cstddef>

class TIniFile;
class ValueRoom;

// Gives AttributeTable three rows of NodeCount entries (ResizeAttributeTable) and fills them from the keys item0 ..
// item<NodeCount - 1> of the sections "associations", "parameters" and "values" of ini, read once. Each chunk of
// the file is a round: its lines are split into runs, which threads threads walk at once, copying the values they
// find into the store of values (ValueStore) and giving them to their entries; the first key of a number in the
// first section of a name wins (TextRow::Claim, by the file's order that the store keeps). threads 0: one for each
// core of the process, and fewer runs in a chunk smaller than a whole one. The table is the same for any number of
// threads and any size of chunk. A file that reads as empty leaves every entry empty; with NodeCount 0 it is not
// read. Where room is given, the values go into the room it kept of the load before, if that may be filled again,
// and it keeps theirs.
void ReadAttributeTable(TIniFile& ini, ValueRoom* room = nullptr, std::size_t threads = 0);
