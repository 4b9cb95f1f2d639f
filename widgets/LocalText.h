#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// Node texts, values and messages are bytes in the program's character set (TextCharset: the locale's, UTF-8 in
// the C locale); the widgets show QStrings.
[[nodiscard]] QString ToDisplayText(std::string_view bytes);
[[nodiscard]] std::string FromDisplayText(const QString& text);

// Every text from the files goes through ToShownText before the widgets lay it out, and what it bounds is what
// layout costs:
// - at most kMaxShownBytes of its bytes: a longer text keeps its start and its end, each cut at a whole grapheme
//   cluster, with an ellipsis between them. No screen shows more, and laying out megabytes takes minutes;
// - at most kMaxClusterCodePoints code points per grapheme cluster: a longer cluster keeps its first ones and a
//   replacement character stands for the rest. Qt shapes a cluster in time that grows with the square of its
//   length (32767 combining marks on one letter: minutes), and no script needs more to be read;
// - on a row that shows one line, line and paragraph separators and control characters other than the tab
//   become blanks, as Qt's own one-line edit box draws them, rather than breaking the row or showing as boxes.
// The result is the plain text shown, without the marks that isolate texts for drawing (IsolateJoinedTexts).
inline constexpr std::size_t kMaxShownBytes = 10000;
inline constexpr qsizetype kMaxClusterCodePoints = 16;
enum class LineBreaks { Kept, AsBlanks };
[[nodiscard]] QString ToShownText(std::string_view bytes, LineBreaks breaks);

// Whether text holds a grapheme cluster of more than kMaxClusterCodePoints code points.
[[nodiscard]] bool HasOverlongCluster(const QString& text);
