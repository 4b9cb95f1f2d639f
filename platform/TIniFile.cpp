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
// The whole file is read once, at the first walk, into one buffer that values are views of; the buffer can outlive
// the reader (Text), so that a table of values needs no copies. No index is built: the load command takes every
// key it needs in one walk over the lines (SplitNumberedKeys), so no file, however its names are chosen, makes it
// slower than linear.
#include "platform/TIniFile.h"

#include "platform/SystemFiles.h"
#include "platform/Utf16Text.h"
#include "platform/WorkerThreads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

namespace {

// Values are stored as 32-bit offsets into the text.
constexpr std::size_t kMaxTextSize = UINT32_MAX - 1;

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// The whole of a regular file of at most kMaxTextSize bytes; std::nullopt for anything else, or for a read that
// fails part way: an attribute file that cannot be read reads as empty.
std::optional<ByteBuffer> ReadRegularFile(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    const OpenedFile opened = OpenRegularFile(path);
    if (!opened.file.IsOpen())
        return std::nullopt;
    try {
        return ReadWholeFile(opened.file.Get(), NulByte::IsText, kMaxTextSize);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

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

std::shared_ptr<const ByteBuffer> TIniFile::Text()
{
    if (!text_) {
        ByteBuffer content = ReadRegularFile(fileName_).value_or(ByteBuffer());
        if (content.View().starts_with(kUtf16LeBom)) {
            std::optional<std::string> converted = ConvertUtf16LeToLocale(content.View().substr(kUtf16LeBom.size()));
            if (!converted || converted->size() > kMaxTextSize)
                converted.emplace();
            content = ByteBuffer(*converted);
        }
        start_ = content.View().starts_with(profile::kUtf8Bom) ? profile::kUtf8Bom.size() : 0;
        text_ = std::make_shared<const ByteBuffer>(std::move(content));
    }
    return text_;
}

std::string_view TIniFile::Content() { return Text()->View().substr(start_); }

std::vector<NumberedKeyPart> TIniFile::SplitNumberedKeys(std::span<const std::string_view> sections,
                                                         std::string_view stem, std::size_t count, std::size_t parts)
{
    std::vector<NumberedKeyPart> runs;
    if (count == 0 || sections.empty())
        return runs;
    const std::string_view text = Content();
    NumberedKeyWalk walk(sections, stem, count);
    parts = std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(text.size(), 1));
    if (parts == 1) {
        runs.push_back({text, walk});
        return runs;
    }
    std::vector<std::size_t> bounds{0};
    for (std::size_t k = 1; k < parts; ++k)
        bounds.push_back(LineStartFrom(text, std::max(bounds.back(), text.size() / parts * k)));
    bounds.push_back(text.size());
    std::vector<std::vector<std::size_t>> sectionLines(parts);
    RunInParallel(parts, [&](std::size_t p) { sectionLines[p] = SectionLinesIn(text, bounds[p], bounds[p + 1]); });
    runs.reserve(parts);
    for (std::size_t p = 0; p < parts; ++p) {
        runs.push_back({text.substr(bounds[p], bounds[p + 1] - bounds[p]), walk});
        for (const std::size_t start : sectionLines[p]) {
            const char* const end = FindLineEnd(text.data() + start, text.data() + bounds[p + 1]);
            walk.EnterSection(
                profile::Parse({text.data() + start, static_cast<std::size_t>(end - text.data()) - start}));
        }
    }
    return runs;
}
