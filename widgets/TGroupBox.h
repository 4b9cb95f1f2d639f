#pragma once

#include <QGroupBox>

// A captioned frame around other controls; it takes no focus.
class TGroupBox : public QGroupBox {
    Q_OBJECT

public:
    using QGroupBox::QGroupBox;
};
