#pragma once

#include <QPushButton>

#include <functional>

// A push button that runs OnClick when clicked, or on Space or Enter while it has the focus.
// A failure escaping OnClick is shown in the error box.
class TButton : public QPushButton {
    Q_OBJECT

public:
    explicit TButton(const QString& caption, QWidget* parent = nullptr);

    std::function<void(QObject* sender)> OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
