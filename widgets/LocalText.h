#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// Node texts, values and messages are bytes in the locale's character set; the widgets show QStrings.
[[nodiscard]] QString ToDisplayText(std::string_view bytes);
[[nodiscard]] std::string FromDisplayText(const QString& text);

// Where a text is drawn, at most its first kMaxShownBytes bytes, followed by an ellipsis when it is cut. No screen
// shows more, and laying out a text of megabytes takes the widgets minutes.
inline constexpr std::size_t kMaxShownBytes = 10000;
[[nodiscard]] QString ToShownText(std::string_view bytes);
