#pragma once

#include <QString>

#include <string>
#include <string_view>

// Node texts, values and messages are bytes in the locale's character set; the widgets show QStrings.
[[nodiscard]] QString ToDisplayText(std::string_view bytes);
[[nodiscard]] std::string FromDisplayText(const QString& text);
