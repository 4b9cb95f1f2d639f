// The profile syntax, after what GetPrivateProfileStringA is documented to do, with our own choices where it is silent:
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
//   Within a section the first key of a name wins.
// - A value is trimmed, then loses one pair of matching quotation marks (" or ') around it whole, then is cut to
//   kMaxValueLength bytes. "key=" is the empty value, which is a value: the default comes back only when the file,
//   the section or the key is missing.
// - Bytes are taken as they are, with one exception: a file that starts with the UTF-16 little-endian BOM (FF FE)
//   is converted to the program's character set (TextCharset: the locale's, UTF-8 in the C locale); a character
//   that the set cannot hold, or that is not valid UTF-16, becomes '?'.
// - Only a regular file is read, and what is not one is refused before it is opened (OpenRegularFile). Anything
//   that is not a regular file, a file that cannot be opened, a read error at any point (no half-read file is
//   used), a file of 4 GiB or more, or a character set that iconv does not know: every read gives the default,
//   silently. Running out of memory is not hidden: std::bad_alloc propagates.
//
// The whole file is read once, at the first read that asks for a key, into one buffer that values are views of;
// the buffer can outlive the reader (Text), so that a table of values needs no copies. No index is built: the
// load command takes every key it needs in one walk over the lines (ForEachNumberedKey), and a single read walks
// the lines up to its key, so no file, however its names are chosen, makes either slower than linear.
#include "platform/TIniFile.h"

#include "platform/SystemFiles.h"
#include "platform/Utf16Text.h"

#include <cstdint>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace {

// Values are stored as 32-bit offsets into the text.
constexpr std::size_t kMaxTextSize = UINT32_MAX - 1;

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// The whole of a regular file; false for anything else, or for a read that fails part way.
bool ReadRegularFile(const std::string& path, ByteBuffer& content)
{
    if (path.empty())
        return false;
    const OpenedFile opened = OpenRegularFile(path);
    struct stat status {};
    if (!opened.file.IsOpen() || fstat(opened.file.Get(), &status) != 0 ||
        static_cast<std::uint64_t>(status.st_size) > kMaxTextSize)
        return false;
    try {
        content = ReadWholeFile(opened.file.Get(), false);
    } catch (const std::system_error&) {
        return false;
    }
    if (content.size() <= kMaxTextSize)
        return true;
    content = {};
    return false;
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

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue)
{
    return std::string(ReadValue(section, key, defaultValue));
}

std::string_view TIniFile::ReadValue(std::string_view section, std::string_view key, std::string_view defaultValue)
{
    std::string_view found = defaultValue;
    bool inSection = false;
    ForEachLine(Content(), [&](std::string_view text) {
        const profile::Line line = profile::Parse(text);
        if (line.kind == profile::Line::Kind::Key) {
            if (inSection && profile::SameName(line.name, key)) {
                found = profile::Value(line.rest);
                return false;
            }
        } else if (line.kind != profile::Line::Kind::Nothing) {
            // The end of the first section of the name is the end of the search.
            if (inSection)
                return false;
            inSection = line.kind == profile::Line::Kind::Section && profile::SameName(line.name, section);
        }
        return true;
    });
    return found;
}
