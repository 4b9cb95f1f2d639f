#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// Node texts, values and messages are bytes in the program's character set (TextCharset: the locale's, UTF-8 in
// the C locale); the widgets show QStrings.
[[nodiscard]] QString ToDisplayText(std::string_view bytes);
[[nodiscard]] std::string FromDisplayText(const QString& text);

// Where a text is drawn, at most kMaxShownBytes of its bytes: a longer one keeps its start and its end, with an
// ellipsis in the middle. No screen shows more, and laying out a text of megabytes takes the widgets minutes.
inline constexpr std::size_t kMaxShownBytes = 10000;
[[nodiscard]] QString ToShownText(std::string_view bytes);

// A text for a row that shows one line, as Qt's own one-line edit box draws it: line and paragraph separators and
// control characters other than the tab become blanks, rather than breaking the row or showing as boxes.
[[nodiscard]] QString ToOneLine(QString text);
