#pragma once

#include "platform/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include <sys/stat.h>

class WorkerTeam;

// The full path of the running program's executable; empty when the system cannot tell.
[[nodiscard]] std::string ProgramFileName();

// fileName made absolute against the current working directory, with "." and ".." segments resolved
// by name; the file need not exist.
[[nodiscard]] std::string FullPathName(const std::string& fileName);

// The system's description of an errno value.
[[nodiscard]] std::string SystemErrorText(int error);

// An open file descriptor, closed with its owner.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();

    [[nodiscard]] int Get() const { return fd_; }
    [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A regular file opened for reading, or why it could not be.
struct OpenedFile {
    FileDescriptor file;
    int error = 0;           // the errno of the failing step, when the file is not open
    bool notRegular = false; // it exists, but is neither a regular file nor a folder
};

// Opens an existing regular file read-only. Nothing else is ever opened, since opening a device or a FIFO can
// act on it (a writer waiting for a reader goes on): what is not a regular file is refused from its stat, and a
// file swapped for another after the stat is refused from the descriptor that holds it (O_PATH, which opens
// nothing) before the file it holds is opened, through /proc/self/fd.
[[nodiscard]] OpenedFile OpenRegularFile(const std::string& path);

// Reads an open file from its start to its first NUL byte or its end, more than fstat's size where it yields more,
// a block of at most kFaultInFrom bytes at a time, so that it reads no further than that past a NUL. Nothing is
// read beyond what memory can hold (MemoryLeft): std::bad_alloc, before the memory is taken where the size tells.
// std::system_error where a read fails.
[[nodiscard]] ByteBuffer ReadUpToNul(int fd);

// Reads a file from offset on into room, in a piece of 256 KiB at least for each member of team at once where
// given (copies from the page cache scale with threads: in one piece, the attributes row at 10^6 took 1.34 x as
// long): the bytes up to the first piece that came short, ended where none after it found any. std::system_error
// where a read fails.
[[nodiscard]] std::size_t ReadInPieces(int fd, std::uint64_t offset, std::span<char> room, bool& ended,
                                       WorkerTeam* team);

// The length of the hole of a sparse file that starts at offset, up to the next data or the end of the file; 0
// where data starts there, or where the file system cannot tell.
[[nodiscard]] std::size_t HoleAt(int fd, std::uint64_t offset);

// Whether a file has holes: fewer blocks than its size takes.
[[nodiscard]] bool IsSparse(const struct stat& status);
