#include "widgets/Accessibility.h"

#include "widgets/AnnounceCurrentItem.h"
#include "widgets/MessageDialog.h"
#include "widgets/TextBlock.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTreeView>

#include <algorithm>

namespace {

bool IsFormattingCharacter(char32_t c)
{
    // Zero-width non-joiner and joiner change how letters join, which a reader may need.
    return QChar::category(c) == QChar::Other_Format && c != 0x200C && c != 0x200D;
}

// The box holds its text as read-only text of its own. Orca 48 reads an alert's description or else its own text
// when it opens, and of its labels only those of three words or more, so a box that says "3" or "no_name" would be
// read without its text; Orca 43 reads the labels and then the description once more, but not the alert's own
// text. With the text here and no description, both read it once.
class AlertAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AlertAccessible(MessageDialog* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    using QAccessibleWidget::text;
    [[nodiscard]] QString text(int startOffset, int endOffset) const override
    {
        const QString all = Shown();
        const auto size = static_cast<int>(all.size());
        const int start = std::clamp(startOffset, 0, size);
        const int end = endOffset < 0 ? size : std::clamp(endOffset, start, size);
        return all.mid(start, end - start);
    }
    [[nodiscard]] int characterCount() const override { return static_cast<int>(Shown().size()); }
    [[nodiscard]] QString attributes(int, int* startOffset, int* endOffset) const override
    {
        // One run over the whole text: a run of no length makes a screen reader stop reading there.
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Nothing of it is selected, and there is no caret: the box's button has the focus.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    [[nodiscard]] int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    [[nodiscard]] int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    [[nodiscard]] QRect characterRect(int) const override { return {}; }
    [[nodiscard]] int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}

private:
    [[nodiscard]] QString Shown() const
    {
        return AccessibleText(static_cast<const MessageDialog*>(widget())->Text()->PlainText());
    }
};

class TextBlockAccessible : public QAccessibleWidget {
public:
    explicit TextBlockAccessible(TextBlock* block) : QAccessibleWidget(block, QAccessible::StaticText) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return AccessibleText(static_cast<const TextBlock*>(widget())->PlainText());
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* ProgramInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("MessageDialog"))
        return new AlertAccessible(static_cast<MessageDialog*>(object));
    if (className == QLatin1String("TextBlock"))
        return new TextBlockAccessible(static_cast<TextBlock*>(object));
    return nullptr;
}

// Holds an accessible id while it lives, and nothing else.
class HeldId : public QAccessibleInterface {
public:
    [[nodiscard]] bool isValid() const override { return true; }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* parent() const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    [[nodiscard]] QRect rect() const override { return {}; }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::NoRole; }
    [[nodiscard]] QAccessible::State state() const override { return {}; }
};

// Qt sends no state change when a node opens or closes, and its AT-SPI bridge passes none on for the expanded
// state. So the view forgets the accessibles of its rows and announces the current row as the focus again: a
// screen reader takes the row's new accessible for a new focus and reads the node with its new state. Qt would
// give the new accessible the forgotten one's id, which is the same object to the reader; an id held meanwhile
// gives it a new one. Only the current node is announced: the keys open and close it, and `*` or a collapse may
// change thousands of others at once.
void SendExpansion(QTreeView* view, const QModelIndex& index)
{
    if (index != view->currentIndex() || !view->hasFocus() || !QAccessible::isActive())
        return;
    const QAccessible::Id held = QAccessible::registerAccessibleInterface(new HeldId);
    QAccessibleTableModelChangeEvent forget(view, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&forget);
    if (QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view))
        (void)tree->focusChild(); // the row's new accessible, made while the id is held
    QAccessible::deleteAccessibleInterface(held);
    AnnounceCurrentItem(view);
}

} // namespace

QString AccessibleText(QStringView shown)
{
    QString out;
    out.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        char32_t c = shown[i].unicode();
        qsizetype length = 1;
        if (shown[i].isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(shown[i], shown[i + 1]);
            length = 2;
        }
        if (!IsFormattingCharacter(c))
            out += shown.sliced(i, length);
        i += length - 1;
    }
    return out;
}

QString ChildrenDescription(int children)
{
    if (children <= 0)
        return {};
    return children == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(children);
}

void InstallAccessibleInterfaces() { QAccessible::installFactory(ProgramInterface); }

void AnnounceExpansion(QTreeView* view)
{
    QObject::connect(view, &QTreeView::expanded, view,
                     [view](const QModelIndex& index) { SendExpansion(view, index); });
    QObject::connect(view, &QTreeView::collapsed, view,
                     [view](const QModelIndex& index) { SendExpansion(view, index); });
}
