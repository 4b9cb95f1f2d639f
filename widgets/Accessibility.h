#pragma once

#include <QString>
#include <QStringView>

class QListView;
class QTreeView;

// What assistive technology reads of a text that the program draws: the text without the characters that only
// steer its drawing (directional isolates, embeddings, overrides and marks, and other invisible formatting
// characters; the joiners that shape letters stay).
[[nodiscard]] QString AccessibleText(QStringView shown);

// What assistive technology reads besides a node's text: how many children it has ("2 items"), or nothing.
[[nodiscard]] QString ChildrenDescription(int children);

// Installs the accessible interfaces of the program's own controls: the message box, read as an alert whose
// description is its text (which both Orca 43 and 48 read when it opens), and its text block, read as a label.
void InstallAccessibleInterfaces();

// Tells assistive technology that the current node of view opened or closed, with its new state: Qt's AT-SPI
// bridge passes nothing on then.
void AnnounceExpansion(QTreeView* view);

// Tells assistive technology when list becomes empty or stops being empty, which changes its description ("empty
// list" while it has no line). Called once list has its model.
void AnnounceEmptiness(QListView* list);
