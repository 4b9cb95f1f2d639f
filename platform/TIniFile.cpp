// The profile syntax:
// - CR, LF and CR LF end lines; a lone CR too. Blank lines are nothing. A UTF-8 byte-order mark at the start is
//   skipped.
// - Blanks are spaces and tabs. They are dropped around section names, keys, the equals sign and values.
// - A line whose first non-blank byte is ';' is a comment. A ';' later in a line is text: "a = b ; c" gives "b ; c".
// - A line whose first non-blank byte is '[' is a section line; the name ends at the first ']', and text after it
//   is ignored. Without a ']' the line still ends the section before, and starts one that no name matches: keys
//   under a broken header are lost rather than credited to the section above it.
// - Any other line holding '=' is a key line: the key is the text before the first '=', the value the text after
//   it. A line without '=' is no key. Key lines before the first section belong to no section and are never found.
// - Section and key names match without regard to ASCII case; other bytes must be equal. The names asked for are
//   compared as they are given, untrimmed.
// - The first section of a name wins: a later section of that name is ignored whole, its keys are not merged.
//   Within a section the first key of a name wins (the reader gives every key in file order; its caller keeps
//   the first, ReadAttributeTable).
// - A value is trimmed, then loses one pair of matching quotation marks (" or ') around it whole, then is cut to
//   kMaxValueLength bytes. "key=" is the empty value, which is a value: it blocks later keys of its name.
// - Bytes are taken as they are, with one exception: a file that starts with the UTF-16 little-endian BOM (FF FE)
//   is converted to the program's character set (TextCharset: the locale's, UTF-8 in the C locale); a character
//   that the set cannot hold, or that is not valid UTF-16, becomes '?'.
// - Only a regular file is read, and what is not one is refused before it is opened (OpenRegularFile). Anything
//   that is not a regular file, a file that cannot be opened, a read error at any point (no half-read file is
//   used), a file of 4 GiB or more, or a character set that iconv does not know: the file reads as empty,
//   silently. Running out of memory is not hidden: std::bad_alloc propagates.
//
// The file is read once, in rounds of a few MiB, into one buffer that every round reuses, so that reading it
// costs fresh memory for a round, not for the file; the load copies out the values it keeps (ReadNumberedKeys).
// No index is built: the load command takes every key it needs in one walk over the lines, so no file, however
// its names are chosen, makes it slower than linear.
#include "platform/TIniFile.h"

#include "platform/Dialogs.h"
#include "platform/SystemFiles.h"
#include "platform/Utf16Text.h"
#include "platform/WorkerThreads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Values are stored as 32-bit offsets into the text.
constexpr std::size_t kMaxTextSize = UINT32_MAX - 1;

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// Whether ForEachLine begins a line at text[at]: at the start, after LF, or after a CR that no LF follows.
bool IsLineStart(std::string_view text, std::size_t at)
{
    if (at == 0)
        return true;
    const char before = text[at - 1];
    return before == '\n' || (before == '\r' && (at == text.size() || text[at] != '\n'));
}

// The first line start at or after at, or the end of text.
std::size_t LineStartFrom(std::string_view text, std::size_t at)
{
    while (at < text.size() && !IsLineStart(text, at))
        at = static_cast<std::size_t>(FindLineEnd(text.data() + at, text.data() + text.size()) - text.data()) + 1;
    return std::min(at, text.size());
}

// Where the section lines of text[begin, end) begin: the lines whose first byte other than blanks is '['. begin
// is a line start. A scan for '[', which is rare outside section lines, rather than a walk over the lines.
std::vector<std::size_t> SectionLinesIn(std::string_view text, std::size_t begin, std::size_t end)
{
    std::vector<std::size_t> found;
    for (std::size_t at = begin; at < end;) {
        const void* const bracket = std::memchr(text.data() + at, '[', end - at);
        if (!bracket)
            break;
        const auto open = static_cast<std::size_t>(static_cast<const char*>(bracket) - text.data());
        std::size_t start = open;
        // Each run of blanks is walked back once, by the '[' after it.
        while (start > begin && profile::IsBlank(text[start - 1]))
            --start;
        if (IsLineStart(text, start))
            found.push_back(start);
        at = open + 1;
    }
    return found;
}

// Past the last CR or LF of text, or 0 where it has none: what follows may be the start of a longer line. A CR
// last may yet be followed by a LF, which then begins an empty line: nothing.
std::size_t WholeLinesEnd(std::string_view text)
{
    const void* const lf = memrchr(text.data(), '\n', text.size());
    const void* const cr = memrchr(text.data(), '\r', text.size());
    const char* const last = std::max(static_cast<const char*>(lf), static_cast<const char*>(cr));
    return last ? static_cast<std::size_t>(last - text.data()) + 1 : 0;
}

// The rounds of one read: whole lines split into runs, walked by the team's threads.
class KeyRounds {
public:
    KeyRounds(std::span<const std::string_view> sections, std::string_view stem, std::size_t count, std::size_t parts,
              const TIniFile::RoundStarts& starts, const TIniFile::RunTaker& take)
        : walk_(sections, stem, count), parts_(parts), team_(parts), starts_(starts), take_(take)
    {
    }

    [[nodiscard]] WorkerTeam& Team() { return team_; }

    // What the file has after the rounds read so far, as far as its size tells: 0 where it does not (a sparse
    // file, which may be mostly holes).
    void SetLeft(std::uint64_t left) { left_ = left; }

    // Splits text, whole lines, into runs from where the walk stands, and has them taken.
    void Take(std::string_view text)
    {
        std::vector<std::size_t> bounds{0};
        for (std::size_t k = 1; k < parts_; ++k)
            bounds.push_back(LineStartFrom(text, std::max(bounds.back(), text.size() / parts_ * k)));
        bounds.push_back(text.size());
        std::vector<std::vector<std::size_t>> sectionLines(parts_);
        team_.Run(parts_, [&](std::size_t p) { sectionLines[p] = SectionLinesIn(text, bounds[p], bounds[p + 1]); });
        std::vector<NumberedKeyPart> runs;
        runs.reserve(parts_);
        for (std::size_t p = 0; p < parts_; ++p) {
            runs.push_back({text.substr(bounds[p], bounds[p + 1] - bounds[p]), walk_});
            for (const std::size_t start : sectionLines[p]) {
                const char* const lineEnd = FindLineEnd(text.data() + start, text.data() + bounds[p + 1]);
                walk_.EnterSection(
                    profile::Parse({text.data() + start, static_cast<std::size_t>(lineEnd - text.data()) - start}));
            }
        }
        starts_(text.size(), left_);
        team_.Run(parts_, [&](std::size_t p) { take_(runs[p], p); });
    }

private:
    NumberedKeyWalk walk_;
    std::size_t parts_;
    WorkerTeam team_;
    const TIniFile::RoundStarts& starts_;
    const TIniFile::RunTaker& take_;
    std::uint64_t left_ = 0;
};

// What a round's read gave: the bytes put in the room, the bytes of the file passed (more, over a hole), and
// whether the file ended there.
struct RoundRead {
    std::size_t bytes = 0;
    std::uint64_t passed = 0;
    bool end = false;
};

// Fills room from offset on, in pieces of pieceBytes that the team's threads read at once: copies from the page
// cache scale with threads. std::nullopt when a read fails.
std::optional<RoundRead> ReadDense(int fd, std::uint64_t offset, std::span<char> room, std::size_t pieceBytes,
                                   WorkerTeam& team)
{
    const std::size_t pieces = (room.size() + pieceBytes - 1) / pieceBytes;
    std::vector<std::optional<std::size_t>> got(pieces);
    team.Run(pieces, [&](std::size_t p) {
        const std::size_t at = p * pieceBytes;
        got[p] = ReadAt(fd, offset + at, room.subspan(at, std::min(pieceBytes, room.size() - at)));
    });
    RoundRead read;
    for (std::size_t p = 0; p < pieces; ++p) {
        if (!got[p])
            return std::nullopt;
        read.bytes += *got[p];
        if (*got[p] < std::min(pieceBytes, room.size() - p * pieceBytes)) {
            // The end, unless a later piece found more: the file grew meanwhile, and is read on from here.
            read.end = std::all_of(got.begin() + static_cast<std::ptrdiff_t>(p) + 1, got.end(),
                                   [](const std::optional<std::size_t>& bytes) { return bytes == 0; });
            break;
        }
    }
    read.passed = read.bytes;
    return read;
}

// Fills room from a sparse file from offset on, each hole kept as kKeptHole zeros at most. A run of NUL bytes
// that long reads as any longer one: it is no line end, a name that holds one is no name asked for, and a value
// is cut to kMaxValueLength bytes.
std::optional<RoundRead> ReadSparse(int fd, std::uint64_t offset, std::span<char> room)
{
    RoundRead read;
    while (read.bytes < room.size()) {
        const std::uint64_t at = offset + read.passed;
        const std::size_t left = room.size() - read.bytes;
        if (const std::size_t hole = HoleAt(fd, at); hole > 0) {
            const std::size_t zeros = std::min({hole, TIniFile::kKeptHole, left});
            std::memset(room.data() + read.bytes, 0, zeros);
            read.bytes += zeros;
            // A hole of which less is kept for want of room goes on in the next round.
            read.passed += zeros == TIniFile::kKeptHole ? hole : zeros;
            continue;
        }
        const off_t next = lseek(fd, static_cast<off_t>(at), SEEK_HOLE);
        const std::size_t piece =
            next > static_cast<off_t>(at) ? std::min<std::uint64_t>(left, static_cast<std::uint64_t>(next) - at) : left;
        const std::optional<std::size_t> got = ReadAt(fd, at, room.subspan(read.bytes, piece));
        if (!got)
            return std::nullopt;
        read.bytes += *got;
        read.passed += *got;
        if (*got < piece) {
            read.end = true;
            break;
        }
    }
    return read;
}

// The whole of a file that starts with the UTF-16 BOM, converted; std::nullopt where it cannot be read or
// converted.
std::optional<std::string> ReadUtf16File(int fd)
{
    try {
        if (lseek(fd, 0, SEEK_SET) != 0)
            return std::nullopt;
        const std::optional<ByteBuffer> content = ReadWholeFile(fd, NulByte::IsText, kMaxTextSize);
        if (!content)
            return std::nullopt;
        std::optional<std::string> converted = ConvertUtf16LeToLocale(content->View().substr(kUtf16LeBom.size()));
        if (converted && converted->size() > kMaxTextSize)
            return std::nullopt;
        return converted;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// Past a UTF-8 byte-order mark at the start of text.
std::size_t ContentStart(std::string_view text)
{
    return text.starts_with(profile::kUtf8Bom) ? profile::kUtf8Bom.size() : 0;
}

} // namespace

NumberedKeyWalk::NumberedKeyWalk(std::span<const std::string_view> sections, std::string_view stem, std::size_t count)
    : sections_(sections), stem_(stem), count_(count), plainStem_(profile::IsPlainStem(stem)), seen_(sections.size())
{
}

void NumberedKeyWalk::EnterSection(const profile::Line& line)
{
    current_ = kNone;
    if (line.kind == profile::Line::Kind::BrokenSection)
        return;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        if (profile::SameName(line.name, sections_[s])) {
            if (!seen_[s])
                current_ = s;
            seen_[s] = true;
            return;
        }
    }
}

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

bool TIniFile::ReadNumberedKeys(std::span<const std::string_view> sections, std::string_view stem, std::size_t count,
                                const Rounds& rounds, const RoundStarts& starts, const RunTaker& take)
{
    if (count == 0 || sections.empty())
        return true;
    if (fileName_.empty())
        return false;
    const OpenedFile opened = OpenRegularFile(fileName_);
    struct stat status = {};
    if (!opened.file.IsOpen() || fstat(opened.file.Get(), &status) != 0)
        return false;
    const int fd = opened.file.Get();
    const auto size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    if (size > kMaxTextSize)
        return false;
    const std::size_t pieceBytes = std::max<std::size_t>(rounds.pieceBytes, 1);
    const std::size_t parts = std::clamp<std::uint64_t>(size / pieceBytes, 1, std::max<std::size_t>(rounds.parts, 1));
    KeyRounds keys(sections, stem, count, parts, starts, take);

    char head[2] = {};
    if (pread(fd, head, sizeof head, 0) == sizeof head && std::string_view(head, sizeof head) == kUtf16LeBom) {
        const std::optional<std::string> converted = ReadUtf16File(fd);
        if (!converted)
            return false;
        keys.Take(std::string_view(*converted).substr(ContentStart(*converted)));
        return true;
    }

    const bool sparse = IsSparse(status);
    const std::size_t roundBytes = parts * pieceBytes;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    ByteBuffer buffer(ByteBuffer::Pages::Small);
    std::uint64_t offset = 0; // in the file, of the next read
    std::size_t begin = 0;    // in the buffer, of the line that the rounds before did not end
    std::size_t held = 0;     // the bytes of that line
    for (bool first = true, end = false; !end; first = false) {
        // Less than a round for a small file: one byte more than its size, so that the read that finds the end
        // needs no more room. Files in /proc report no size and are read all the same.
        const std::size_t room =
            first ? std::max(std::min<std::uint64_t>(size + 1, roundBytes), profile::kUtf8Bom.size()) : roundBytes;
        if (begin + held + room > buffer.Capacity())
            buffer.Reserve(begin + held + room);
        const std::span<char> into(buffer.Data() + begin + held, room);
        const std::optional<RoundRead> read =
            sparse ? ReadSparse(fd, offset, into) : ReadDense(fd, offset, into, pieceBytes, keys.Team());
        if (!read)
            return false;
        offset += read->passed;
        end = read->end;
        if (offset > kMaxTextSize)
            return false;
        keys.SetLeft(sparse || offset >= size ? 0 : size - offset);
        std::string_view text(buffer.Data() + begin, held + read->bytes);
        if (first)
            text.remove_prefix(ContentStart(text));
        const std::size_t ended = WholeLinesEnd({into.data(), read->bytes});
        const char* const wholeEnd = end ? text.data() + text.size() : ended > 0 ? into.data() + ended : text.data();
        const std::size_t whole = wholeEnd > text.data() ? static_cast<std::size_t>(wholeEnd - text.data()) : 0;
        if (whole > 0)
            keys.Take(text.substr(0, whole));
        // The line begun goes where the next read lands on the same place of a page as in the file: the kernel
        // copies much faster between places aligned alike.
        held = text.size() - whole;
        const auto moved = static_cast<std::size_t>((offset - held) % page);
        std::memmove(buffer.Data() + moved, text.data() + whole, held);
        begin = moved;
        KeepWindowPainted();
    }
    return true;
}
