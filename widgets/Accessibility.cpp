#include "widgets/Accessibility.h"

#include "widgets/MessageDialog.h"
#include "widgets/TextBlock.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QListView>
#include <QPointer>
#include <QTreeView>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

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

bool IsEmptyList(const QListView* list)
{
    return list && list->model() && list->model()->rowCount(list->rootIndex()) == 0;
}

// Qt's own accessible of a control, with what assistive technology misreads mended: item views give their name as
// their help text too, which Orca 48 reads after the name as a tutorial ("result of search result of search"); a
// line edit in Qt 6.4 gives text attribute runs of no length, at which Orca 43 stops reading a line and drops its
// last character ("bark" for "barks"). Qt's accessible stays in its cache under an id of its own, going with this.
class MendedAccessible : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    explicit MendedAccessible(QAccessibleInterface* qt) : qt_(qt), qtId_(QAccessible::uniqueId(qt)) {}
    ~MendedAccessible() override
    {
        // Qt may have deleted its own already, with the object; the id then names nothing.
        if (QAccessible::accessibleInterface(qtId_) == qt_)
            QAccessible::deleteAccessibleInterface(qtId_);
    }
    MendedAccessible(const MendedAccessible&) = delete;
    MendedAccessible& operator=(const MendedAccessible&) = delete;

    [[nodiscard]] bool isValid() const override { return qt_->isValid(); }
    [[nodiscard]] QObject* object() const override { return qt_->object(); }
    [[nodiscard]] QWindow* window() const override { return qt_->window(); }
    [[nodiscard]] QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        return qt_->relations(match);
    }
    [[nodiscard]] QAccessibleInterface* focusChild() const override { return qt_->focusChild(); }
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override { return qt_->childAt(x, y); }
    [[nodiscard]] QAccessibleInterface* parent() const override { return qt_->parent(); }
    [[nodiscard]] QAccessibleInterface* child(int index) const override { return qt_->child(index); }
    [[nodiscard]] int childCount() const override { return qt_->childCount(); }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        return qt_->indexOfChild(child);
    }
    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        const QString text = qt_->text(kind);
        if (kind == QAccessible::Help && text == qt_->text(QAccessible::Name))
            return {};
        // Orca 48 says that a list is one, and its size, only when it has lines ("List with 9 items"); an empty list
        // says so here, which both Orca 43 and 48 read after its name.
        if (kind == QAccessible::Description && text.isEmpty() && IsEmptyList(qobject_cast<QListView*>(object())))
            return QStringLiteral("empty list");
        return text;
    }
    void setText(QAccessible::Text kind, const QString& text) override { qt_->setText(kind, text); }
    [[nodiscard]] QRect rect() const override { return qt_->rect(); }
    [[nodiscard]] QAccessible::Role role() const override { return qt_->role(); }
    [[nodiscard]] QAccessible::State state() const override { return qt_->state(); }
    [[nodiscard]] QColor foregroundColor() const override { return qt_->foregroundColor(); }
    [[nodiscard]] QColor backgroundColor() const override { return qt_->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return qt_->textInterface() ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
        return qt_->interface_cast(type);
    }

    [[nodiscard]] QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // A line edit's text has one look throughout: one run over all of it.
        const QString attributes = Text()->attributes(offset, startOffset, endOffset);
        *startOffset = 0;
        *endOffset = Text()->characterCount();
        return attributes;
    }
    void selection(int index, int* startOffset, int* endOffset) const override
    {
        Text()->selection(index, startOffset, endOffset);
    }
    [[nodiscard]] int selectionCount() const override { return Text()->selectionCount(); }
    void addSelection(int startOffset, int endOffset) override { Text()->addSelection(startOffset, endOffset); }
    void removeSelection(int index) override { Text()->removeSelection(index); }
    void setSelection(int index, int startOffset, int endOffset) override
    {
        Text()->setSelection(index, startOffset, endOffset);
    }
    [[nodiscard]] int cursorPosition() const override { return Text()->cursorPosition(); }
    void setCursorPosition(int position) override { Text()->setCursorPosition(position); }
    [[nodiscard]] QString text(int startOffset, int endOffset) const override
    {
        return Text()->text(startOffset, endOffset);
    }
    [[nodiscard]] QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                           int* endOffset) const override
    {
        return Text()->textBeforeOffset(offset, boundary, startOffset, endOffset);
    }
    [[nodiscard]] QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                          int* endOffset) const override
    {
        return Text()->textAfterOffset(offset, boundary, startOffset, endOffset);
    }
    [[nodiscard]] QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                       int* endOffset) const override
    {
        return Text()->textAtOffset(offset, boundary, startOffset, endOffset);
    }
    [[nodiscard]] int characterCount() const override { return Text()->characterCount(); }
    [[nodiscard]] QRect characterRect(int offset) const override { return Text()->characterRect(offset); }
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override { return Text()->offsetAtPoint(point); }
    void scrollToSubstring(int startIndex, int endIndex) override { Text()->scrollToSubstring(startIndex, endIndex); }

private:
    // Only asked for when Qt's accessible has a text interface.
    [[nodiscard]] QAccessibleTextInterface* Text() const { return qt_->textInterface(); }

    QAccessibleInterface* qt_;
    QAccessible::Id qtId_;
};

// Qt's accessible for object, made by the factories after ours.
QAccessibleInterface* QtInterface(QObject* object)
{
    static bool asking = false;
    if (asking)
        return nullptr;
    asking = true;
    QAccessibleInterface* qt = QAccessible::queryAccessibleInterface(object);
    asking = false;
    return qt;
}

QAccessibleInterface* ProgramInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("TListBox") || className == QLatin1String("TTreeView") ||
        className == QLatin1String("QLineEdit")) {
        QAccessibleInterface* qt = QtInterface(object);
        return qt ? new MendedAccessible(qt) : nullptr;
    }
    if (className == QLatin1String("MessageDialog"))
        return new AlertAccessible(static_cast<MessageDialog*>(object));
    if (className == QLatin1String("TextBlock"))
        return new TextBlockAccessible(static_cast<TextBlock*>(object));
    return nullptr;
}

// Qt's AT-SPI bridge: its connection to the accessibility bus, and the paths where it serves each accessible by id.
QDBusConnection AccessibilityBus() { return QDBusConnection(QStringLiteral("a11y")); }
const QString kAccessiblesPath = QStringLiteral("/org/a11y/atspi/accessible");

QString PathOf(QAccessibleInterface* item)
{
    return kAccessiblesPath + QLatin1Char('/') + QString::number(QAccessible::uniqueId(item));
}

// Sends an AT-SPI object event about item as Qt's bridge would: on the bridge's own connection to the
// accessibility bus, from the path that it gives the item.
void SendObjectEvent(QAccessibleInterface* item, const QString& member, const QString& detail, int detail1,
                     const QVariant& anyData)
{
    QDBusConnection bus = AccessibilityBus();
    if (!bus.isConnected())
        return;
    QDBusMessage event =
        QDBusMessage::createSignal(PathOf(item), QStringLiteral("org.a11y.atspi.Event.Object"), member);
    event << detail << detail1 << 0 << QVariant::fromValue(QDBusVariant(anyData)) << QVariantMap();
    bus.send(event);
}

// Tells assistive technology that item's expanded state changed, as an object:state-changed:expanded event: Qt's
// AT-SPI bridge (6.4 to 6.8 at least) passes no change of that state on.
void SendExpandedChanged(QAccessibleInterface* item)
{
    SendObjectEvent(item, QStringLiteral("StateChanged"), QStringLiteral("expanded"), item->state().expanded ? 1 : 0,
                    0);
}

// Whether Qt keeps the accessible that it makes for a cell of a table, and gives it again when asked again, as
// the first table asked shows: that is Qt's way, the same for every table. Qt 6.4 makes a new one each time and
// keeps none of them but in its registry, until the program ends.
bool KeepsCells(QAccessibleTableInterface& table)
{
    static const bool kept = [&table] {
        QAccessibleInterface* first = table.cellAt(0, 0);
        QAccessibleInterface* again = table.cellAt(0, 0);
        if (first == again)
            return true;
        for (QAccessibleInterface* made : {first, again})
            if (made)
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        return false;
    }();
    return kept;
}

// Tells of the current node's new state once the view has told of its new rows. Only the current node is
// announced: the keys open and close it, and `*` or a collapse may change thousands of others at once. Where Qt
// keeps the cells' accessibles (6.8 on), an open or a close drops them all (Qt at an open, ForgetCells at a
// close), the current node's too: the screen reader's focus is then an object that is gone, and Orca 51 takes a
// close only from its focus. The focus on the node's new accessible says it, read with the new state and children
// (a state change besides is read twice by Orca 48). Where Qt keeps none (6.4), the state change: Orca 43 says the
// new state of the node that has the focus.
void SendExpansion(QTreeView* view, const QModelIndex& index)
{
    if (index != view->currentIndex())
        return;
    QMetaObject::invokeMethod(
        view,
        [view, node = QPersistentModelIndex(index)] {
            if (node != view->currentIndex() || !view->hasFocus() || !QAccessible::isActive())
                return;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
            QAccessibleInterface* item = accessible ? accessible->focusChild() : nullptr;
            if (!item)
                return;
            QAccessibleTableInterface* table = accessible->tableInterface();
            if (table && KeepsCells(*table)) {
                QAccessibleEvent focus(item, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            } else {
                SendExpandedChanged(item);
            }
        },
        Qt::QueuedConnection);
}

// AT-SPI's relation of a node to its children (atspi-constants.h), in which Orca 43 and 48 count them.
constexpr uint kNodeParentOf = 8;

// An object reference of AT-SPI, (so): the program's name on the bus and the object's path; and one relation of a
// relation set, (ua(so)): its type and its targets. Qt marshals a pair as a structure of its two members.
using ObjectReference = std::pair<QString, QDBusObjectPath>;
using Relation = std::pair<uint, QList<ObjectReference>>;

// Where a node is drawn, in screen coordinates, as its cell's accessible gives it; empty if it is not shown.
QRect ScreenRect(const QTreeView* view, const QModelIndex& index)
{
    const QRect shown = view->visualRect(index);
    return shown.isNull() ? QRect() : shown.translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
}

// Answers the AT-SPI call for a relation set when it asks for a cell whose node lists its children; gives whether
// it did. Qt gives a cell's relation set empty, and no relation of Qt's says node-parent-of. Where Qt keeps no
// cells, the ones made for an answer are lent: their ids go to lent, and the next answer deletes them, once the
// screen reader has read them.
bool AnswerRelationSet(const QDBusMessage& message, const QDBusConnection& connection,
                       std::vector<QAccessible::Id>& lent)
{
    if (message.type() != QDBusMessage::MethodCallMessage || message.member() != QLatin1String("GetRelationSet") ||
        message.interface() != QLatin1String("org.a11y.atspi.Accessible"))
        return false;
    const QString path = message.path();
    if (!path.startsWith(kAccessiblesPath + QLatin1Char('/')))
        return false;
    bool isId = false;
    const QAccessible::Id id = QStringView(path).sliced(kAccessiblesPath.size() + 1).toUInt(&isId);
    QAccessibleInterface* item = isId ? QAccessible::accessibleInterface(id) : nullptr;
    if (!item || !item->isValid() || !item->relations().isEmpty())
        return false;
    const QList<QAccessibleInterface*> children = ChildNodes(item);
    if (children.isEmpty())
        return false;
    const bool kept = KeepsCells(*item->parent()->tableInterface());
    for (const QAccessible::Id made : std::exchange(lent, {}))
        QAccessible::deleteAccessibleInterface(made);
    if (!kept)
        for (QAccessibleInterface* child : children)
            lent.push_back(QAccessible::uniqueId(child));
    Relation parentOf{kNodeParentOf, {}};
    parentOf.second.reserve(children.size());
    for (QAccessibleInterface* child : children)
        parentOf.second.append({connection.baseService(), QDBusObjectPath(PathOf(child))});
    return connection.send(message.createReply(QVariant::fromValue(QList<Relation>{parentOf})));
}

// Serves the accessibles in place of Qt's AT-SPI adaptor, to which it passes every message but the relation sets
// that it answers itself. It goes with Qt's adaptor.
class NodeRelationsAdaptor : public QDBusVirtualObject {
public:
    explicit NodeRelationsAdaptor(QDBusVirtualObject* qt) : QDBusVirtualObject(qt), qt_(qt)
    {
        static const bool registered = [] {
            qDBusRegisterMetaType<ObjectReference>();
            qDBusRegisterMetaType<Relation>();
            qDBusRegisterMetaType<QList<Relation>>();
            return true;
        }();
        (void)registered;
    }

    [[nodiscard]] QString introspect(const QString& path) const override
    {
        return qt_ ? qt_->introspect(path) : QString();
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        return AnswerRelationSet(message, connection, lent_) || (qt_ && qt_->handleMessage(message, connection));
    }

private:
    QPointer<QDBusVirtualObject> qt_;
    std::vector<QAccessible::Id> lent_;
};

// Whether the accessibles are served with the relation sets that NodeRelationsAdaptor answers.
bool ServingNodeRelations()
{
    if (!QAccessible::isActive())
        return false;
    QDBusConnection bus = AccessibilityBus();
    return bus.isConnected() && dynamic_cast<NodeRelationsAdaptor*>(bus.objectRegisteredAt(kAccessiblesPath));
}

// Whether node is open and lists its children to assistive technology when asked.
bool ListsItsChildren(const QTreeView* view, const QModelIndex& node)
{
    return view->isExpanded(node) && view->model()->rowCount(node) <= kMaxListedChildren;
}

// Puts a NodeRelationsAdaptor in front of Qt's adaptor where Qt's bridge has registered its own alone.
void ServeNodeRelations()
{
    QDBusConnection bus = AccessibilityBus();
    if (!bus.isConnected())
        return;
    auto* qt = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(kAccessiblesPath));
    if (!qt || dynamic_cast<NodeRelationsAdaptor*>(qt))
        return;
    bus.unregisterObject(kAccessiblesPath);
    auto* ours = new NodeRelationsAdaptor(qt);
    if (!bus.registerVirtualObject(kAccessiblesPath, ours, QDBusConnection::SubPath)) {
        delete ours;
        bus.registerVirtualObject(kAccessiblesPath, qt, QDBusConnection::SubPath);
    }
}

// Qt's bridge registers its adaptor right after it turns accessibility on, in the same call.
class NodeRelationsInstaller : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            QMetaObject::invokeMethod(qApp, ServeNodeRelations, Qt::QueuedConnection);
    }
};

// Qt 6.8 keeps the accessibles of a tree's cells across a collapse, under their old rows, so that a row's cell may
// be a hidden node's; it drops them when a node opens. Dropped here as Qt drops them then.
void ForgetCells(QTreeView* view)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view);
    if (QAccessibleTableInterface* table = tree ? tree->tableInterface() : nullptr) {
        QAccessibleTableModelChangeEvent reset(view, QAccessibleTableModelChangeEvent::ModelReset);
        table->modelChange(&reset);
    }
}

} // namespace

QList<QAccessibleInterface*> ChildNodes(QAccessibleInterface* cell)
{
    QAccessibleTableCellInterface* place = cell ? cell->tableCellInterface() : nullptr;
    QAccessibleInterface* tree = place && cell->role() == QAccessible::TreeItem ? cell->parent() : nullptr;
    const auto* view = tree ? qobject_cast<const QTreeView*>(tree->object()) : nullptr;
    QAccessibleTableInterface* table = tree ? tree->tableInterface() : nullptr;
    // Rows of one height make a node's row follow from where it is drawn.
    if (!view || !table || !view->model() || !view->uniformRowHeights())
        return {};
    const QRect rect = cell->rect();
    const QModelIndex node = view->indexAt(view->viewport()->mapFromGlobal(rect.center()));
    if (!node.isValid() || ScreenRect(view, node) != rect || !ListsItsChildren(view, node))
        return {};
    const QAbstractItemModel* model = view->model();
    const int count = model->rowCount(node);
    const int row = place->rowIndex();
    const int column = place->columnIndex();
    const QRect shown = view->visualRect(node);
    QList<QAccessibleInterface*> children;
    children.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QModelIndex child = model->index(i, node.column(), node);
        const QRect childRect = ScreenRect(view, child);
        const int below = shown.height() > 0 ? (childRect.top() - rect.top()) / shown.height() : 0;
        QAccessibleInterface* childCell =
            below > 0 && row + below < table->rowCount() ? table->cellAt(row + below, column) : nullptr;
        // A count short of a child would be read as the node's.
        if (!childCell || childCell->rect() != childRect)
            return {};
        children.append(childCell);
    }
    return children;
}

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

bool ChildrenHeardFromList(const QTreeView* view, const QModelIndex& node)
{
    return ListsItsChildren(view, node) && ServingNodeRelations();
}

QString ChildrenDescription(int children)
{
    if (children <= 0)
        return {};
    return children == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(children);
}

void InstallAccessibleInterfaces()
{
    QAccessible::installFactory(ProgramInterface);
    static NodeRelationsInstaller installer;
    static const bool observing = [] {
        QAccessible::installActivationObserver(&installer);
        return true;
    }();
    (void)observing;
    if (QAccessible::isActive())
        QMetaObject::invokeMethod(qApp, ServeNodeRelations, Qt::QueuedConnection);
}

void AnnounceExpansion(QTreeView* view)
{
    QObject::connect(view, &QTreeView::expanded, view,
                     [view](const QModelIndex& index) { SendExpansion(view, index); });
    QObject::connect(view, &QTreeView::collapsed, view, [view](const QModelIndex& index) {
        ForgetCells(view);
        SendExpansion(view, index);
    });
}

void AnnounceEmptiness(QListView* list)
{
    // Whether the list was empty when assistive technology last heard of it.
    auto wasEmpty = std::make_shared<bool>(IsEmptyList(list));
    const auto update = [list, wasEmpty] {
        const bool empty = IsEmptyList(list);
        if (empty == *wasEmpty)
            return;
        *wasEmpty = empty;
        if (!QAccessible::isActive())
            return;
        // As an object:property-change:accessible-description event with the new text, from which libatspi
        // updates the description it keeps; Qt's bridge sends the object in place of the text.
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list))
            SendObjectEvent(accessible, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"), 0,
                            accessible->text(QAccessible::Description));
    };
    const QAbstractItemModel* model = list->model();
    QObject::connect(model, &QAbstractItemModel::modelReset, list, update);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, list, update);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, update);
}
