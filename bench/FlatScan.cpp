#include "FlatScan.h"

const std::string* FlatFind(const std::vector<std::string>& texts, std::string_view text)
{
    for (const std::string& candidate : texts) {
        if (candidate == text)
            return &candidate;
    }
    return nullptr;
}
