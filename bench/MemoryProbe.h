#pragma once

// The resident memory of this process, from /proc/self/status, in KiB. Creating a probe resets the process's
// peak to what is resident now, so that the peak it reads later is the peak since then.
class MemoryProbe {
public:
    MemoryProbe();

    [[nodiscard]] long StartKiB() const { return startKiB_; }
    [[nodiscard]] long PeakKiB() const;
    [[nodiscard]] long GrowthKiB() const { return PeakKiB() - startKiB_; }

    [[nodiscard]] static long ResidentKiB();

private:
    long startKiB_;
};
