#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-16 little-endian text (without its byte-order mark) in the program's character set, TextCharset(),
// with '?' for each character that the set cannot hold, each lone surrogate and an odd byte at the end.
// std::nullopt when iconv knows no such conversion; std::bad_alloc when memory runs out.
[[nodiscard]] std::optional<std::string> ConvertUtf16LeToLocale(std::string_view utf16);
