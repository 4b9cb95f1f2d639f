#include "platform/TStrings.h"

#include <algorithm>
#include <stdexcept>

void TStrings::Clear() { Assign({}); }

void TStrings::Insert(std::size_t index, std::string_view text)
{
    if (index > lines_.size())
        throw std::out_of_range("List index out of bounds");
    // Whatever can fail happens before the view is told, so that it never waits for a row that does not come.
    std::string line(text);
    if (lines_.size() == lines_.capacity())
        lines_.reserve(std::max<std::size_t>(16, lines_.size() * 2));
    if (observer_)
        observer_->AboutToInsert(index);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
    if (observer_)
        observer_->Inserted();
}

void TStrings::Assign(std::vector<std::string> lines)
{
    if (observer_)
        observer_->AboutToReset();
    lines_ = std::move(lines);
    if (observer_)
        observer_->Reset();
}
