#pragma once

#include <QTextDocument>
#include <QWidget>

// A block of read-only text that wraps at word boundaries and, where one word is wider than the block, anywhere
// in it (a label wraps at word boundaries only, so that a long word runs out of the box). Assistive technology
// reads it as a label whose name is the plain text shown.
class TextBlock : public QWidget {
    Q_OBJECT

public:
    explicit TextBlock(QWidget* parent = nullptr);

    void SetHtml(const QString& html);
    void SetPlainText(const QString& text);
    [[nodiscard]] QString PlainText() const { return document_.toPlainText(); }
    // The width of the longest line, unwrapped.
    [[nodiscard]] int IdealWidth() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void TextChanged();

    // Laid out again for each width asked about, so mutable.
    mutable QTextDocument document_;
};
