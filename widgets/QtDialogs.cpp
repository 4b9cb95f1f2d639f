/*
 * Runs the modal message and error boxes and turns '&' marks into underlines. A message passes
 * through IsolateJoinedTexts and then MnemonicHtml into its box; an error goes in as plain text,
 * so its '&' needs no handling. Both calls return only once the box is closed. A failure met while
 * an event is being handled is queued instead, and its box opens from a later call.
 */
#include "widgets/QtDialogs.h"

#include "platform/Dialogs.h"
#include "widgets/BidiIsolation.h"
#include "widgets/MessageDialog.h"
#include "widgets/RepaintWindows.h"
#include "widgets/TextBlock.h"

#include <QApplication>

#include <utility>

QString MnemonicHtml(const QString& text)
{
    QString html;
    html.reserve(text.size() + 64);
    auto append = [&html](QChar c) {
        switch (c.unicode()) {
        case '<': html += QLatin1String("&lt;"); break;
        case '>': html += QLatin1String("&gt;"); break;
        case '&': html += QLatin1String("&amp;"); break;
        case '"': html += QLatin1String("&quot;"); break;
        case '\n': html += QLatin1String("<br>"); break;
        default: html += c;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The '\r' of a "\r\n" is dropped and a lone '\r' becomes '\n', so either one gives a
        // single line break.
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                continue;
            append(QLatin1Char('\n'));
        } else if (c != QLatin1Char('&')) {
            append(c);
        } else {
            // The marks that isolate a text from the files do not stand between a '&' and its character.
            while (i + 1 < text.size() && text[i + 1].unicode() >= 0x2066 && text[i + 1].unicode() <= 0x2069)
                append(text[++i]);
            // A '&' that ends the text marks nothing and is left out.
            if (i + 1 >= text.size())
                break;
            // Steps past the marked character, so the second '&' of a pair opens no mark of its
            // own: "&&x" shows "&x" without an underline.
            const QChar next = text[++i];
            if (next == QLatin1Char('&')) {
                append(next);
            } else {
                html += QLatin1String("<u>");
                append(next);
                html += QLatin1String("</u>");
            }
        }
    }
    // pre-wrap keeps runs of blanks, such as those that end a path message.
    return QLatin1String("<p style=\"white-space:pre-wrap\">") + html + QLatin1String("</p>");
}

void ExecMessageBox(const QString& title, const QString& text)
{
    MessageDialog box(title, MessageDialog::Icon::None, QApplication::activeWindow());
    box.Text()->SetHtml(MnemonicHtml(IsolateJoinedTexts(text)));
    box.exec();
}

void ExecErrorBox(const QString& title, const QString& text)
{
    MessageDialog box(title, MessageDialog::Icon::Error, QApplication::activeWindow());
    box.Text()->SetPlainText(IsolateJoinedTexts(text));
    box.exec();
}

void ShowErrorBoxLater(QObject* context, std::string message, std::optional<std::size_t> unlessShownSince)
{
    // Qt discards the queued call if context is destroyed, so the captured pointer is live when
    // this runs. The count is compared then, not at queuing: with unlessShownSince 3, a count of 4
    // drops the message.
    QMetaObject::invokeMethod(
        context,
        [context, message = std::move(message), unlessShownSince]() mutable {
            // Not in the middle of a command: after the repaint, whose posted events it is among.
            if (Repainting())
                ShowErrorBoxLater(context, std::move(message), unlessShownSince);
            else if (!unlessShownSince || ErrorBoxesShown() == *unlessShownSince)
                ShowErrorBox(message);
        },
        Qt::QueuedConnection);
}
