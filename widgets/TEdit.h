#pragma once

#include "widgets/LocalText.h"

#include <QLineEdit>

#include <string>

// A single-line edit box whose text is read as 8-bit bytes. Entered by Tab or Shift+Tab, it selects its whole
// text, but only once the focus change has been announced to assistive technology (see TEdit.cpp).
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    [[nodiscard]] std::string Text() const { return FromDisplayText(text()); }

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void SelectAllIfPending();

    bool selectAllPending_ = false;
};
