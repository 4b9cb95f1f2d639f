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
//   the first, TextRow::StoreEarliest).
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
// The file is read once, in rounds, into one buffer where each byte lies at its offset in the file, so that the
// values that the load keeps need no copies elsewhere, and the bytes it does not keep (keys, comments, other
// sections) go back to the system round by round (ReadNumberedKeys). No index is built: the load command takes
// every key it needs in one walk over the lines, so no file, however its names are chosen, makes it slower than
// linear.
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

// The rounds of one read: whole lines in the buffer split into runs, walked by the team's threads.
class KeyRounds {
public:
    KeyRounds(std::span<const std::string_view> sections, std::string_view stem, std::size_t count, std::size_t parts,
              const TIniFile::RunTaker& take)
        : walk_(sections, stem, count), parts_(parts), team_(parts), take_(take)
    {
    }

    [[nodiscard]] WorkerTeam& Team() { return team_; }

    // Splits buffer[begin, end), whole lines, into runs from where the walk stands, has them taken, and gives
    // back the pages after what each run keeps.
    void Take(ByteBuffer& buffer, std::size_t begin, std::size_t end)
    {
        const std::span<char> round(buffer.Data() + begin, end - begin);
        const std::string_view text(round.data(), round.size());
        std::vector<std::size_t> bounds{0};
        for (std::size_t k = 1; k < parts_; ++k)
            bounds.push_back(LineStartFrom(text, std::max(bounds.back(), text.size() / parts_ * k)));
        bounds.push_back(text.size());
        std::vector<std::vector<std::size_t>> sectionLines(parts_);
        team_.Run(parts_, [&](std::size_t p) { sectionLines[p] = SectionLinesIn(text, bounds[p], bounds[p + 1]); });
        std::vector<KeyRun> runs;
        runs.reserve(parts_);
        for (std::size_t p = 0; p < parts_; ++p) {
            runs.push_back({round.subspan(bounds[p], bounds[p + 1] - bounds[p]), walk_});
            for (const std::size_t start : sectionLines[p]) {
                const char* const lineEnd = FindLineEnd(text.data() + start, text.data() + bounds[p + 1]);
                walk_.EnterSection(
                    profile::Parse({text.data() + start, static_cast<std::size_t>(lineEnd - text.data()) - start}));
            }
        }
        team_.Run(parts_, [&](std::size_t p) {
            const std::size_t kept = std::min(take_(runs[p], p), runs[p].lines.size());
            const std::size_t runStart = begin + bounds[p];
            buffer.ReleasePages(runStart + kept, begin + bounds[p + 1]);
            if (kept > 0)
                keptEnd_.fetch_max(runStart + kept, std::memory_order_relaxed);
        });
    }

    // Past the last byte that a run kept.
    [[nodiscard]] std::size_t KeptEnd() const { return keptEnd_.load(std::memory_order_relaxed); }

private:
    struct MaxSize : std::atomic<std::size_t> {
        void fetch_max(std::size_t value, std::memory_order order)
        {
            std::size_t held = load(order);
            while (held < value && !compare_exchange_weak(held, value, order))
                ;
        }
    };

    NumberedKeyWalk walk_;
    std::size_t parts_;
    WorkerTeam team_;
    const TIniFile::RunTaker& take_;
    MaxSize keptEnd_{};
};

// What a round's read gave: the bytes read, and whether the file ended there.
struct RoundRead {
    std::size_t bytes = 0;
    bool end = false;
};

// Reads room from offset on, in pieces of pieceBytes that the team's threads read at once: copies from the page
// cache scale with threads. std::nullopt when a read fails.
std::optional<RoundRead> ReadRound(int fd, std::uint64_t offset, std::span<char> room, std::size_t pieceBytes,
                                   Holes holes, WorkerTeam& team)
{
    const std::size_t pieces = (room.size() + pieceBytes - 1) / pieceBytes;
    std::vector<std::optional<std::size_t>> got(pieces);
    team.Run(pieces, [&](std::size_t p) {
        const std::size_t at = p * pieceBytes;
        got[p] = ReadAt(fd, offset + at, room.subspan(at, std::min(pieceBytes, room.size() - at)), holes);
    });
    RoundRead read;
    for (std::size_t p = 0; p < pieces; ++p) {
        if (!got[p])
            return std::nullopt;
        read.bytes += *got[p];
        if (*got[p] < std::min(pieceBytes, room.size() - p * pieceBytes)) {
            // The end, unless a later piece found more: the file grew meanwhile, and is read on from here. The
            // room of what is read again must be as fresh as the rest, where holes are skipped.
            read.end = std::all_of(got.begin() + static_cast<std::ptrdiff_t>(p) + 1, got.end(),
                                   [](const std::optional<std::size_t>& bytes) { return bytes == 0; });
            if (!read.end)
                std::memset(room.data() + read.bytes, 0, room.size() - read.bytes);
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
                                const Rounds& rounds, const RunTaker& take, const BufferPlaced& placed)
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
    KeyRounds keys(sections, stem, count, parts, take);
    auto buffer = std::make_shared<ByteBuffer>(ByteBuffer::Pages::Small);

    char head[2] = {};
    if (pread(fd, head, sizeof head, 0) == sizeof head && std::string_view(head, sizeof head) == kUtf16LeBom) {
        const std::optional<std::string> converted = ReadUtf16File(fd);
        if (!converted)
            return false;
        buffer->Reserve(converted->size());
        std::memcpy(buffer->Data(), converted->data(), converted->size());
        placed(buffer);
        keys.Take(*buffer, ContentStart(*converted), converted->size());
    } else {
        // One byte more than the size, so that the read that finds the end needs no more room. Files in /proc
        // report no size and are read all the same.
        buffer->Reserve(size > 0 ? size + 1 : 4096);
        placed(buffer);
        const Holes holes = IsSparse(status) ? Holes::Skip : Holes::Read;
        std::size_t begin = 0; // the first line not taken yet
        std::size_t read = 0;  // the bytes read
        bool started = false;  // past a byte-order mark
        for (bool end = false; !end;) {
            if (read == buffer->Capacity()) {
                // More than the size said: the file grew, or it never told.
                buffer->Reserve(std::min<std::uint64_t>(std::uint64_t{read} * 2, kMaxTextSize + 1));
                placed(buffer);
            }
            const std::size_t room = std::min(parts * pieceBytes, buffer->Capacity() - read);
            const std::optional<RoundRead> round =
                ReadRound(fd, read, std::span<char>(buffer->Data() + read, room), pieceBytes, holes, keys.Team());
            if (!round)
                return false;
            end = round->end;
            const std::string_view added(buffer->Data() + read, round->bytes);
            read += round->bytes;
            if (read > kMaxTextSize)
                return false;
            if (!started) {
                if (read < profile::kUtf8Bom.size() && !end)
                    continue;
                begin = ContentStart({buffer->Data(), read});
                started = true;
            }
            const std::size_t ended = WholeLinesEnd(added);
            const std::size_t whole = end ? read : ended > 0 ? read - added.size() + ended : begin;
            if (whole > begin) {
                keys.Take(*buffer, begin, whole);
                begin = whole;
            }
            KeepWindowPainted();
        }
    }
    buffer->Resize(keys.KeptEnd());
    buffer->ShrinkToFit();
    placed(buffer);
    return true;
}
