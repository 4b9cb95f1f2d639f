#pragma once

#include <QObject>
#include <QString>

#include <string>

// The modal boxes, captioned with title. Both show their text literally: nothing is taken for markup or a link.
// The message box reads '&' as a mnemonic mark, as a button caption would; the error box shows it as it is.
// Texts from the files within them are isolated for drawing (IsolateJoinedTexts).
void ExecMessageBox(const QString& title, const QString& text);
void ExecErrorBox(const QString& title, const QString& text);

// Shows message in the error box once the event being handled is over and the widgets involved are at rest (an
// editor closed, a view done with its layout); dropped if context is destroyed first.
void ShowErrorBoxLater(QObject* context, std::string message);

// The message box's text as escaped rich text: "&x" underlines x, "&&" shows one '&'.
[[nodiscard]] QString MnemonicHtml(const QString& text);
