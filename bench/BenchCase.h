#pragma once

#include <cstddef>
#include <string>

// A generated knowledge base on disk, and how often each measure runs over it.
struct BenchCase {
    std::size_t nodes = 0;
    int runs = 0;
    std::string directory;     // a temporary folder that holds both files
    std::string outlinePath;   // directory + "/bd.txt"
    std::string attributePath; // directory + "/bd.ini"
};
