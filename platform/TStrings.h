#pragma once

#include "platform/StoreObserver.h"

#include <cstddef>
#include <string>
#include <vector>

// The lines of a list box, as 8-bit texts.
class TStrings {
public:
    [[nodiscard]] std::size_t Count() const { return lines_.size(); }
    [[nodiscard]] const std::string& operator[](std::size_t index) const { return lines_[index]; }
    [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }

    void Clear();
    // Replaces every line at once: one change for the view, however many lines.
    void Assign(std::vector<std::string> lines);

    void SetObserver(StoreObserver* observer) { observer_ = observer; }

private:
    std::vector<std::string> lines_;
    StoreObserver* observer_ = nullptr;
};
