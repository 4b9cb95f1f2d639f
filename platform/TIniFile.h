#pragma once

#include "platform/ByteBuffer.h"
#include "platform/ProfileSyntax.h"
#include "platform/SystemFiles.h"
#include "platform/Utf16Text.h"
#include "platform/WorkerThreads.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Reader of a profile file (the syntax: ProfileSyntax.h), which it never writes. It reads the file once, from its
// start to its end, into one buffer of chunkBytes that every chunk reuses, and hands out its whole lines a chunk at
// a time, so that reading a file costs memory for a chunk, not for the file.
// - A line longer than a chunk is handed out as its digest (profile::LineDigest): no line costs more than a chunk.
// - A hole of a sparse file is not read: it reads as 4096 zeros at most, as the hole does, since a run of NUL bytes
//   that long holds no line end, makes any name it is in too long, and is cut in any value.
// - A file that starts with the UTF-16 little-endian BOM is converted a chunk at a time.
// - Anything that is not a regular file (refused before it is opened: OpenRegularFile), a file that cannot be
//   opened, a read error at any point, a file of 4 GiB or more (counted as it is read, whatever size it reports),
//   or a character set that iconv does not know: the file reads as empty.
class TIniFile {
public:
    // Chunks of 4 MiB made first-ready at 10^6 1.15 x as long; of 16 MiB, no shorter.
    static constexpr std::size_t kChunkBytes = std::size_t{8} << 20;

    // Records the path only; the file is neither opened nor checked here.
    explicit TIniFile(std::string fileName, std::size_t chunkBytes = kChunkBytes);
    ~TIniFile();

    enum class Lines { Some, End, Unreadable };
    // The next chunk of whole lines, each with its line end, but the file's last if it has none: Some, with lines
    // valid until the next call. End after the last; Unreadable, from then on, where the file reads as empty,
    // whatever chunks came before. The first call opens the file. With a team, the chunk's bytes are read in as
    // many pieces at once.
    [[nodiscard]] Lines Next(std::string_view& lines, WorkerTeam* team = nullptr);

private:
    struct Source;
    bool Open();
    bool Fill(WorkerTeam* team);

    std::string fileName_;
    std::size_t chunkBytes_;
    std::unique_ptr<Source> source_;
    ByteBuffer buffer_;
    std::size_t begin_ = 0; // in the buffer, of the text that no chunk handed out yet
    std::size_t held_ = 0;  // its bytes
    bool ended_ = false;    // whether the file's last byte is in the buffer
    bool failed_ = false;
    bool longLine_ = false; // whether a line longer than a chunk is being read, into digest_
    profile::LineDigest digest_;
    std::string digestLine_;
};
