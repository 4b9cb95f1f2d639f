#include "platform/TStrings.h"

#include <stdexcept>

void TStrings::Clear() { Assign({}); }

void TStrings::Insert(std::size_t index, std::string_view text)
{
    if (index > lines_.size())
        throw std::out_of_range("List index out of bounds");
    if (observer_)
        observer_->StringsAboutToChange();
    lines_.emplace(lines_.begin() + static_cast<std::ptrdiff_t>(index), text);
    if (observer_)
        observer_->StringsChanged();
}

void TStrings::Assign(std::vector<std::string> lines)
{
    if (observer_)
        observer_->StringsAboutToChange();
    lines_ = std::move(lines);
    if (observer_)
        observer_->StringsChanged();
}
