#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>

// The modal boxes, captioned with title. Both show their text literally: nothing is taken for markup or a link.
// The message box reads '&' as a mnemonic mark, as a button caption would; the error box shows it as it is.
// Texts from the files within them are isolated for drawing (IsolateJoinedTexts).
void ExecMessageBox(const QString& title, const QString& text);
void ExecErrorBox(const QString& title, const QString& text);

// Shows message in the error box once the event being handled is over and the widgets involved are at rest (an
// editor closed, a view done with its layout). Dropped if context is destroyed first, and, given a count of
// ErrorBoxesShown, if another error box was shown since then: one box tells of one failure.
void ShowErrorBoxLater(QObject* context, std::string message, std::optional<std::size_t> unlessShownSince = {});

// The message box's text as escaped rich text: "&x" underlines x, "&&" shows one '&'.
[[nodiscard]] QString MnemonicHtml(const QString& text);
