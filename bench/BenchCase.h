#pragma once

#include <cstddef>
#include <string>

// A generated knowledge base on disk, and how often each measure runs over it.
struct BenchCase {
    std::size_t nodes = 0;
    int runs = 0;
    std::string directory;     // holds the outline file; the load runs with it as the working directory
    std::string outlinePath;   // directory + "/bd.txt"
    std::string attributePath; // bd.ini beside the benchmark's executable, where the load command looks
};
