#pragma once

#include "widgets/LocalText.h"

#include <QLineEdit>

#include <limits>
#include <string>

// A single-line edit box whose text is read as 8-bit bytes. Entered by Tab or Shift+Tab, it selects its whole
// text, but only once the focus change has been announced to assistive technology (see TEdit.cpp).
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    // MaxLength 0, no limit: Qt's default of 32767 characters would cut a pasted node text.
    explicit TEdit(QWidget* parent = nullptr) : QLineEdit(parent) { setMaxLength(std::numeric_limits<int>::max()); }

    [[nodiscard]] std::string Text() const { return FromDisplayText(text()); }

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void SelectAllIfPending();

    bool selectAllPending_ = false;
};
