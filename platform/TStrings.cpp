/*
 * Swaps in a whole new list between the observer's two calls; clearing assigns an empty one.
 */
#include "platform/TStrings.h"

void TStrings::Clear() { Assign({}); }

void TStrings::Assign(std::vector<std::string> lines)
{
    if (observer_)
        observer_->AboutToReset();
    lines_ = std::move(lines);
    if (observer_)
        observer_->Reset();
}
