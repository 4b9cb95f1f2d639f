#include "platform/TIniFile.h"

#include "platform/TextLines.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The entries of the table reach values of a file under 4 GiB.
constexpr std::uint64_t kMaxFileSize = UINT32_MAX - 1;

// A chunk that leaves less room than this after a line begun is full: a line that long is read as a long line.
// Room for any character that UTF-16 converts to.
constexpr std::size_t kMinRoom = 16;

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

constexpr std::size_t kKeptHole = 2 * profile::kMaxValueLength + 2;

// Past the last CR or LF of text, or 0 where it has none: what follows may be the start of a longer line. A CR
// last may yet be followed by a LF, which then begins an empty line: nothing.
std::size_t WholeLinesEnd(std::string_view text)
{
    const std::size_t last = text.find_last_of("\r\n");
    return last == std::string_view::npos ? 0 : last + 1;
}

} // namespace

// The file's bytes, or the text that its UTF-16 converts to.
struct TIniFile::Source {
    FileDescriptor file;
    bool sparse = false;
    std::uint64_t offset = 0; // in the file, of the next read
    std::optional<Utf16Decoder> utf16;
    ByteBuffer raw{ByteBuffer::Pages::Small}; // the UTF-16 read and not yet converted
    std::size_t rawHeld = 0;
    bool rawEnded = false;

    // The next bytes of text into room, at least one unless it ended (ended); std::nullopt where it cannot be read.
    std::optional<std::size_t> Read(std::span<char> room, bool& ended, WorkerTeam* team)
    {
        if (!utf16)
            return ReadFile(room, ended, team);
        for (;;) {
            if (!rawEnded) {
                const std::optional<std::size_t> got =
                    ReadFile({raw.Data() + rawHeld, raw.Capacity() - rawHeld}, rawEnded, team);
                if (!got)
                    return std::nullopt;
                rawHeld += *got;
            }
            const std::optional<Utf16Decoder::Converted> converted =
                utf16->Convert({raw.Data(), rawHeld}, room, rawEnded);
            if (!converted)
                return std::nullopt;
            rawHeld -= converted->taken;
            std::memmove(raw.Data(), raw.Data() + converted->taken, rawHeld);
            ended = rawEnded && converted->done;
            if (converted->written > 0 || ended)
                return converted->written;
        }
    }

    // The file's next bytes into room; std::nullopt when a read fails or the file reaches kMaxFileSize.
    std::optional<std::size_t> ReadFile(std::span<char> room, bool& ended, WorkerTeam* team)
    {
        try {
            const std::size_t got =
                sparse ? ReadSparse(room, ended) : ReadInPieces(file.Get(), offset, room, ended, team);
            offset += sparse ? 0 : got; // ReadSparse moves it past the holes
            return offset <= kMaxFileSize ? std::optional(got) : std::nullopt;
        } catch (const std::system_error&) {
            return std::nullopt;
        }
    }

    // Each hole of a sparse file as kKeptHole zeros at most, which read as the hole does.
    std::size_t ReadSparse(std::span<char> room, bool& ended)
    {
        std::size_t filled = 0;
        while (filled < room.size() && !ended) {
            const std::size_t left = room.size() - filled;
            if (const std::size_t hole = HoleAt(file.Get(), offset); hole > 0) {
                // A hole of which less is kept for want of room goes on in the next read. Holes are whole blocks
                // but at the file's end, so UTF-16 after one stays in step.
                const std::size_t kept = std::min(hole, kKeptHole);
                const std::size_t zeros = std::min(kept, left);
                std::memset(room.data() + filled, 0, zeros);
                filled += zeros;
                offset += zeros == kept ? hole : zeros;
                continue;
            }
            const off_t data = lseek(file.Get(), static_cast<off_t>(offset), SEEK_HOLE);
            const std::size_t piece = data > static_cast<off_t>(offset)
                                          ? std::min<std::uint64_t>(left, static_cast<std::uint64_t>(data) - offset)
                                          : left;
            const std::size_t got = ReadInPieces(file.Get(), offset, room.subspan(filled, piece), ended, nullptr);
            filled += got;
            offset += got;
        }
        return filled;
    }
};

TIniFile::TIniFile(std::string fileName, std::size_t chunkBytes)
    : fileName_(std::move(fileName)), chunkBytes_(std::max(chunkBytes, 2 * kMinRoom))
{
}

TIniFile::~TIniFile() = default;

bool TIniFile::Open()
{
    OpenedFile opened = OpenRegularFile(fileName_);
    struct stat status = {};
    if (!opened.file.IsOpen() || fstat(opened.file.Get(), &status) != 0)
        return false;
    const auto size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    if (size > kMaxFileSize)
        return false;
    source_ = std::make_unique<Source>();
    source_->file = std::move(opened.file);
    source_->sparse = IsSparse(status);
    // A small file takes room for its size and one byte more, so that the read that finds its end needs no more;
    // a file that grows is read on in larger room.
    const std::size_t room = std::min<std::uint64_t>(std::max<std::uint64_t>(size + 1, 4 * kMinRoom), chunkBytes_);
    char bytes[3] = {};
    const ssize_t got = pread(source_->file.Get(), bytes, sizeof bytes, 0);
    const std::string_view head(bytes, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (head.starts_with(kUtf16LeBom)) {
        source_->utf16.emplace();
        if (!source_->utf16->Valid())
            return false;
        source_->offset = kUtf16LeBom.size();
        source_->raw.Reserve(std::max(room / 2, kMinRoom));
    } else if (head == profile::kUtf8Bom) {
        source_->offset = profile::kUtf8Bom.size();
    }
    buffer_ = ByteBuffer(ByteBuffer::Pages::Small);
    buffer_.Reserve(room);
    return true;
}

bool TIniFile::Fill(WorkerTeam* team)
{
    std::memmove(buffer_.Data(), buffer_.Data() + begin_, held_);
    begin_ = 0;
    if (buffer_.Capacity() - held_ < kMinRoom)
        buffer_.Reserve(std::min(buffer_.Capacity() * 2, chunkBytes_));
    const std::size_t room = std::min(buffer_.Capacity(), chunkBytes_) - held_;
    const std::optional<std::size_t> got = source_->Read({buffer_.Data() + held_, room}, ended_, team);
    held_ += got.value_or(0);
    return got.has_value();
}

TIniFile::Lines TIniFile::Next(std::string_view& lines, WorkerTeam* team)
{
    if (!failed_ && !source_ && !Open())
        failed_ = true;
    for (;;) {
        if (failed_)
            return Lines::Unreadable;
        const std::string_view text(buffer_.Data() + begin_, held_);
        if (longLine_) {
            const auto end =
                static_cast<std::size_t>(FindLineEnd(text.data(), text.data() + text.size()) - text.data());
            digest_.Take(text.substr(0, end));
            begin_ += end;
            held_ -= end;
            if (held_ > 0 || ended_) {
                // A chunk of its own; its line end begins the next chunk, with an empty line.
                longLine_ = false;
                digestLine_ = digest_.Line();
                lines = digestLine_;
                return Lines::Some;
            }
        } else if (const std::size_t whole = ended_ ? held_ : WholeLinesEnd(text); whole > 0) {
            lines = text.substr(0, whole);
            begin_ += whole;
            held_ -= whole;
            return Lines::Some;
        } else if (ended_) {
            return Lines::End;
        } else if (held_ + kMinRoom > chunkBytes_) {
            longLine_ = true;
            continue;
        }
        failed_ = !Fill(team);
    }
}
