#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A trail and association entries of one length that no trail text equals, so that describing the trail scans
// every entry.
struct TrailFlood {
    std::vector<std::string> trail;
    std::vector<std::string> entries;
};

// Crafted against the table that the trail's descriptions were once looked up in, an open-addressed table with
// a fixed public hash and a bit map in front: every trail text falls into one cluster of slots, and every entry
// passes the bit map and probes into the cluster, so that each entry compares with half the trail.
[[nodiscard]] TrailFlood CraftedTrailFlood(std::size_t levels, std::size_t entries);

// Random texts of the same shape.
[[nodiscard]] TrailFlood RandomTrailFlood(std::size_t levels, std::size_t entries, std::uint64_t seed);
