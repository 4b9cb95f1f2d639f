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
//   the first, TextRow::SetFirst).
// - A value is trimmed, then loses one pair of matching quotation marks (" or ') around it whole, then is cut to
//   kMaxValueLength bytes. "key=" is the empty value, which is a value: it blocks later keys of its name.
// - Bytes are taken as they are, with one exception: a file that starts with the UTF-16 little-endian BOM (FF FE)
//   is converted to the locale's character set, nl_langinfo(CODESET); a character that the set cannot hold, or
//   that is not valid UTF-16, becomes '?'.
// - Only a regular file is read, and what is not one is refused before it is opened (OpenRegularFile). Anything
//   that is not a regular file, a file that cannot be opened, a read error at any point (no half-read file is
//   used), a file of 4 GiB or more, or a character set that iconv does not know: the file reads as empty,
//   silently. Running out of memory is not hidden: std::bad_alloc propagates.
//
// The whole file is read once, at the first walk, into one buffer that values are views of; the buffer can outlive
// the reader (Text), so that a table of values needs no copies. No index is built: the load command takes every
// key it needs in one walk over the lines (ForEachNumberedKey), so no file, however its names are chosen, makes it
// slower than linear.
#include "platform/TIniFile.h"

#include "platform/SystemFiles.h"
#include "platform/Utf16Text.h"

#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>

namespace {

// Values are stored as 32-bit offsets into the text.
constexpr std::size_t kMaxTextSize = UINT32_MAX - 1;

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// The whole of a regular file of at most kMaxTextSize bytes; false for anything else, or for a read that fails
// part way.
bool ReadRegularFile(const std::string& path, ByteBuffer& content)
{
    if (path.empty())
        return false;
    const OpenedFile opened = OpenRegularFile(path);
    if (!opened.file.IsOpen())
        return false;
    try {
        std::optional<ByteBuffer> read = ReadWholeFile(opened.file.Get(), false, kMaxTextSize);
        if (!read)
            return false;
        content = std::move(*read);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::shared_ptr<const ByteBuffer> TIniFile::Text()
{
    if (!text_) {
        ByteBuffer content;
        if (ReadRegularFile(fileName_, content) && content.View().starts_with(kUtf16LeBom)) {
            std::string converted;
            if (!ConvertUtf16LeToLocale(content.View().substr(kUtf16LeBom.size()), converted) ||
                converted.size() > kMaxTextSize)
                converted.clear();
            content = ByteBuffer(converted);
        }
        start_ = content.View().starts_with(profile::kUtf8Bom) ? profile::kUtf8Bom.size() : 0;
        text_ = std::make_shared<const ByteBuffer>(std::move(content));
    }
    return text_;
}

std::string_view TIniFile::Content() { return Text()->View().substr(start_); }
