#pragma once

#include <QDialog>

class QPushButton;
class QScrollArea;
class TextBlock;

// A modal box with a text, an optional error icon and one "OK" button that is default, cancel and keeps the focus,
// so that Return, Enter, Space and Escape close it; the keys that page through a text scroll it from there. It is
// sized to its text, at most half the screen wide, and never larger than the screen's free area: a text that does
// not fit scrolls inside the box. It stands centred on the screen of its parent window.
class MessageDialog : public QDialog {
    Q_OBJECT

public:
    enum class Icon { None, Error };

    MessageDialog(const QString& caption, Icon icon, QWidget* parent = nullptr);

    [[nodiscard]] TextBlock* Text() const { return text_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void FitToScreen();

    TextBlock* text_;
    QScrollArea* area_;
    QPushButton* ok_;
};

// Qt reads "[*]" in a caption as the place of a modified-document mark; a caption shows it literally this way.
[[nodiscard]] QString LiteralCaption(QString caption);
