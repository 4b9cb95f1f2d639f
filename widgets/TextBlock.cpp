/*
 * Keeps the text in one QTextDocument that serves both measuring and painting. IdealWidth,
 * heightForWidth and paintEvent each set the document's width first, so none relies on the width
 * an earlier call left. A change of text or font calls updateGeometry, so that a parent layout
 * measures again.
 */
#include "widgets/TextBlock.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>

#include <cmath>

TextBlock::TextBlock(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    document_.setDocumentMargin(0);
    document_.setUndoRedoEnabled(false);
    document_.setDefaultFont(font());
    QTextOption option = document_.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document_.setDefaultTextOption(option);
}

void TextBlock::SetHtml(const QString& html)
{
    document_.setHtml(html);
    TextChanged();
}

void TextBlock::SetPlainText(const QString& text)
{
    document_.setPlainText(text);
    TextChanged();
}

void TextBlock::TextChanged()
{
    // What is read aloud is what the document shows, never its markup.
    setAccessibleName(document_.toPlainText());
    updateGeometry();
    update();
}

int TextBlock::IdealWidth() const
{
    document_.setTextWidth(-1);
    // Rounded up: a longest line of 80.2 gives 81, where 80 would make it wrap.
    return static_cast<int>(std::ceil(document_.idealWidth()));
}

int TextBlock::heightForWidth(int width) const
{
    document_.setTextWidth(width);
    return static_cast<int>(std::ceil(document_.size().height()));
}

QSize TextBlock::sizeHint() const
{
    const int width = IdealWidth();
    return {width, heightForWidth(width)};
}

void TextBlock::paintEvent(QPaintEvent* event)
{
    document_.setTextWidth(width());
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The document draws in the Text role, meant for entry fields; this block stands on the
    // window's background, so WindowText takes its place.
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    context.clip = event->rect();
    painter.setClipRect(context.clip);
    document_.documentLayout()->draw(&painter, context);
}

void TextBlock::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // The document keeps its own default font and does not follow the widget's.
        document_.setDefaultFont(font());
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
