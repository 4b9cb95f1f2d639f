#pragma once

#include <cstddef>
#include <string>

// The full path of the running program's executable; empty when the system cannot tell.
[[nodiscard]] std::string ProgramFileName();

// fileName made absolute against the current working directory, with "." and ".." segments resolved
// by name; the file need not exist.
[[nodiscard]] std::string FullPathName(const std::string& fileName);

// The system's description of an errno value.
[[nodiscard]] std::string SystemErrorText(int error);

// Reads the whole of an open file: at least the size fstat reported, more if the file grew meanwhile.
// Throws std::system_error when a read fails and std::bad_alloc when the content does not fit in memory.
[[nodiscard]] std::string ReadWholeFile(int fd, long long sizeHint);

// Asks the system to back the whole 2 MiB pages inside a fresh, untouched block with huge pages; only a hint.
// Faulting in one huge page costs far less than faulting in the 512 small pages it replaces.
void AdviseHugePages(void* data, std::size_t size);
