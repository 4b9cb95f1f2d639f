#pragma once

#include "knowledge/OutlineLoader.h"
#include "platform/SystemFiles.h"
#include "platform/TTreeNodes.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

// Replaces the nodes of items with those of content, through the program's own load of an outline file: the
// content is written to a file in memory (memfd), loaded by its /proc/self/fd name, and gone with the descriptor.
// Header-only, so that the fuzz targets, which link the core alone, use it too. parts as LoadOutlineFile takes it.
inline void LoadOutlineText(TTreeNodes& items, std::string_view content, std::size_t parts = 0)
{
    items.Clear();
    const FileDescriptor file(memfd_create("bd.txt", MFD_CLOEXEC));
    if (!file.IsOpen())
        throw std::runtime_error("memfd_create failed");
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = write(file.Get(), content.data() + done, content.size() - done);
        if (n <= 0)
            throw std::runtime_error("writing the outline failed");
        done += static_cast<std::size_t>(n);
    }
    LoadOutlineFile(items, "/proc/self/fd/" + std::to_string(file.Get()), parts);
}
