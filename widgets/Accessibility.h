#pragma once

#include <QList>
#include <QString>
#include <QStringView>

class QAccessibleInterface;
class QListView;
class QModelIndex;
class QTreeView;

// What assistive technology reads of a text that the program draws: the text without the characters that only
// steer its drawing (directional isolates, embeddings, overrides and marks, and other invisible formatting
// characters; the joiners that shape letters stay).
[[nodiscard]] QString AccessibleText(QStringView shown);

// What assistive technology reads besides a node's text: how many children it has ("2 items"), or nothing.
[[nodiscard]] QString ChildrenDescription(int children);

// Whether assistive technology counts the children of node from the list that its cell gives (ChildNodes): then
// the count is not in its description, or Orca 43 would read it twice.
[[nodiscard]] bool ChildrenHeardFromList(const QTreeView* view, const QModelIndex& node);

// The most children that a node lists to assistive technology. The list is one message, made on the window's
// thread with an accessible for each child (for 1000, about 1 ms and 60 KB), and Orca 43 asks each child for its
// place, one call apiece. A node with more lists none: its description still gives the count.
inline constexpr int kMaxListedChildren = 1000;

// The cells of the children of the opened node that cell shows, in their order: what the node's node-parent-of
// relation lists, in which Orca 43 and 48 count them. None for a closed node, a node with more than
// kMaxListedChildren children, or anything but a node of a tree view with rows of one height.
[[nodiscard]] QList<QAccessibleInterface*> ChildNodes(QAccessibleInterface* cell);

// Installs the accessible interfaces of the program's own controls: the message box, read as an alert whose
// description is its text (which both Orca 43 and 48 read when it opens), and its text block, read as a label.
// Once assistive technology is on, the cells of opened nodes also list their children on the bus (ChildNodes).
void InstallAccessibleInterfaces();

// Tells assistive technology that the current node of view opened or closed, with its new state: Qt's AT-SPI
// bridge passes nothing on then. Where the change replaced the node's accessible, as the focus on the new one.
void AnnounceExpansion(QTreeView* view);

// Tells assistive technology when list becomes empty or stops being empty, which changes its description ("empty
// list" while it has no line). Called once list has its model.
void AnnounceEmptiness(QListView* list);
