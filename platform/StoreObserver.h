#pragma once

// Told before and after a store changes, so that a view over it can follow: the item tree's nodes, a list's lines.
class StoreObserver {
public:
    // Around a change that may touch everything: the view starts over.
    virtual void AboutToReset() = 0;
    virtual void Reset() = 0;

protected:
    ~StoreObserver() = default;
};
