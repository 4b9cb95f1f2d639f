#pragma once

#include "platform/TStrings.h"
#include "widgets/StringsModel.h"

#include <QListView>

// A list of 8-bit text lines, without horizontal scrolling: a line wider than the list is cut at its edge.
// Entering it reads its current line to assistive technology, not only its size.
class TListBox : public QListView {
    Q_OBJECT

public:
    explicit TListBox(QWidget* parent = nullptr);
    ~TListBox() override;

    [[nodiscard]] TStrings* Items() { return &items_; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    TStrings items_;
    StringsModel model_;
};
