#include "knowledge/OutlineLoader.h"

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/SystemFiles.h"
#include "platform/TTreeNodes.h"
#include "platform/TextLines.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's text without the control characters, blanks and full stops at its end.
std::string TrimmedErrorText(std::string text)
{
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.back());
        if (c > ' ' && c != '.' && c != 0x7F)
            break;
        text.pop_back();
    }
    return text;
}

[[noreturn]] void ThrowOpenError(const std::string& fileName, const std::string& reason)
{
    throw EFOpenError("Cannot open file \"" + FullPathName(fileName) + "\". " + TrimmedErrorText(reason));
}

// Opens an existing regular file for reading and takes an exclusive lock on it for the descriptor's lifetime.
// Anything but a regular file is refused before it is opened.
FileDescriptor OpenExclusive(const std::string& fileName)
{
    OpenedFile opened = OpenRegularFile(fileName);
    if (opened.notRegular)
        ThrowOpenError(fileName, "Not a regular file");
    if (!opened.file.IsOpen())
        ThrowOpenError(fileName, SystemErrorText(opened.error));
    if (flock(opened.file.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            ThrowOpenError(fileName, "The file is in use by another process");
        ThrowOpenError(fileName, SystemErrorText(errno));
    }
    return std::move(opened.file);
}

class UpdateScope {
public:
    explicit UpdateScope(TTreeNodes& items) : items_(items) { items_.BeginUpdate(); }
    ~UpdateScope() { items_.EndUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

private:
    TTreeNodes& items_;
};

// The nodes of the lines of content, which holds no NUL, into the empty items.
void PlaceNodes(TTreeNodes& items, ByteBuffer content)
{
    items.Reserve(CountLineFeeds(content.View()) + 1);
    items.SetBuffer(std::move(content));
    const std::string_view text = items.Buffer();

    // lastAtLevel[k] is the node placed last at level k; a new node at level d hangs under lastAtLevel[d - 1].
    std::vector<std::int32_t> lastAtLevel;
    ForEachLine(text, [&](std::string_view line) {
        const std::size_t indent = IndentOf(line);
        const std::string_view nodeText = line.substr(indent);
        std::size_t level = indent;
        if (lastAtLevel.empty()) {
            level = 0;
        } else if (level >= lastAtLevel.size() + 1) {
            throw ETreeViewError("Invalid level (" + std::to_string(indent) + ") for item \"" + std::string(nodeText) +
                                 "\"");
        }
        const std::int32_t parent = level == 0 ? TTreeNodes::kNoNode : lastAtLevel[level - 1];
        const std::int32_t node =
            items.Append(parent, static_cast<std::size_t>(nodeText.data() - text.data()), nodeText.size());
        if (static_cast<std::size_t>(node) % kRepaintStride == 0)
            KeepWindowPainted();
        try {
            lastAtLevel.resize(level + 1);
        } catch (const std::bad_alloc&) {
            throw EOutOfResources("Unable to insert an item");
        }
        lastAtLevel[level] = node;
    });
}

} // namespace

void LoadOutlineFile(TTreeNodes& items, const std::string& fileName)
{
    const FileDescriptor file = OpenExclusive(fileName);
    // Before the read, so that the old tree's memory is given back first; a file that cannot be opened keeps it.
    const UpdateScope update(items);
    items.Clear();
    ByteBuffer content;
    try {
        // The content ends at its first NUL: a sparse file of gigabytes of zeros is read no further than that.
        // Memory is the only limit of an outline's size.
        content = *ReadWholeFile(file.Get(), NulByte::EndsContent, SIZE_MAX);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Not enough memory to read file \"" + FullPathName(fileName) + "\"");
    } catch (const std::system_error& error) {
        throw EStreamError("Cannot read file \"" + FullPathName(fileName) + "\". " +
                           TrimmedErrorText(SystemErrorText(error.code().value())));
    }
    PlaceNodes(items, std::move(content));
}
