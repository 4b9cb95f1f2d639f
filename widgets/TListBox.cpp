/*
 * Shows the lines of items_ through model_ as a single-selection list without editing, and
 * announces the current line once the base class has handled the focus.
 */
#include "widgets/TListBox.h"

#include "widgets/Accessibility.h"
#include "widgets/AnnounceCurrentItem.h"

TListBox::TListBox(QWidget* parent) : QListView(parent), model_(items_)
{
    setModel(&model_);
    setUniformItemSizes(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShadow(QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    AnnounceEmptiness(this);
}

// Members are destroyed before the QListView base, so the view drops model_ while it still exists.
TListBox::~TListBox() { setModel(nullptr); }

void TListBox::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    AnnounceCurrentItem(this);
}
