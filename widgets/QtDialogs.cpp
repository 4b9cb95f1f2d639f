#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QIcon>
#include <QPushButton>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

namespace {

// A box centred on the screen of the active window, rather than over it.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        const QWidget* active = QApplication::activeWindow();
        QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
        if (screen)
            move(screen->geometry().center() - frameGeometry().center() + pos());
    }
};

void Exec(QMessageBox::Icon icon, const QString& title, const QString& text, Qt::TextFormat format)
{
    CentredBox box(icon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(format);
    box.setTextInteractionFlags(Qt::NoTextInteraction);
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setOpenExternalLinks(false);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    // One plain "OK" button, centred under the text.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    if (auto* buttons = box.findChild<QDialogButtonBox*>())
        buttons->setCenterButtons(true);
    box.exec();
}

} // namespace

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
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                continue;
            append(QLatin1Char('\n'));
        } else if (c != QLatin1Char('&')) {
            append(c);
        } else if (i + 1 < text.size()) {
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
    Exec(QMessageBox::NoIcon, title, MnemonicHtml(text), Qt::RichText);
}

void ExecErrorBox(const QString& title, const QString& text) { Exec(QMessageBox::Critical, title, text, Qt::PlainText); }
