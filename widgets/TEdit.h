#pragma once

#include "widgets/LocalText.h"

#include <QLineEdit>

#include <string>

// A single-line edit box whose text is read as 8-bit bytes.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    [[nodiscard]] std::string Text() const { return FromDisplayText(text()); }
};
