#pragma once

#include "Sample.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One measure at one size, with what it is compared against.
struct Row {
    std::string measure;
    std::size_t nodes = 0;
    std::size_t levels = 0;      // the depth of the found node, for the trail
    std::uint64_t fileBytes = 0; // both files together
    double floorSeconds = 0;     // the floor of the same run
    Sample sample;
};

void PrintTableHeader();
void PrintTableRow(const Row& row);
// One JSON object on one line.
void PrintJsonRow(const Row& row);

// Each target at the sizes that the rows cover: met or not, with the figures it rests on.
void PrintTargets(const std::vector<Row>& rows);
