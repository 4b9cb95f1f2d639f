#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Told before and after the lines of a TStrings change, so that a view over them can follow.
class StringsObserver {
public:
    // Around a change that may touch every line: the view starts over.
    virtual void StringsAboutToChange() = 0;
    virtual void StringsChanged() = 0;
    // Around the insertion of one line before index: the view adds one row.
    virtual void StringAboutToBeInserted(std::size_t index) = 0;
    virtual void StringInserted() = 0;

protected:
    ~StringsObserver() = default;
};

// The lines of a list box, as 8-bit texts.
class TStrings {
public:
    [[nodiscard]] std::size_t Count() const { return lines_.size(); }
    [[nodiscard]] const std::string& operator[](std::size_t index) const { return lines_[index]; }
    [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }

    void Clear();
    // Inserts before index (Count() appends); lines from index on move one place down.
    void Insert(std::size_t index, std::string_view text);
    // Replaces every line at once: one change for the view, however many lines.
    void Assign(std::vector<std::string> lines);

    void SetObserver(StringsObserver* observer) { observer_ = observer; }

private:
    std::vector<std::string> lines_;
    StringsObserver* observer_ = nullptr;
};
