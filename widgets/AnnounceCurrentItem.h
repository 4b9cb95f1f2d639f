#pragma once

class QAbstractItemView;

// Qt announces a view that takes the focus only after the view's own focus-in handler, where it has already
// announced its current item; a screen reader then reads the view's name and size and not the item. Called from
// that handler, this announces the current item again once the view's announcement is out, as a key that
// moves to the item would.
void AnnounceCurrentItem(QAbstractItemView* view);
