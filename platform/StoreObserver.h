#pragma once

#include <cstddef>

// Told before and after a store changes, so that a view over it can follow: the item tree's nodes, or the lines
// of a list.
class StoreObserver {
public:
    // Around a change that may touch everything: the view starts over.
    virtual void AboutToReset() = 0;
    virtual void Reset() = 0;
    // Around the insertion of one item before index: the view adds one row. Only a flat store announces them.
    virtual void AboutToInsert(std::size_t /*index*/) {}
    virtual void Inserted() {}

protected:
    ~StoreObserver() = default;
};
