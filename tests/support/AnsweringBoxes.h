#pragma once

#include "platform/Dialogs.h"

#include <string>
#include <string_view>
#include <vector>

// For its scope, message and error boxes are answered at once and their texts remembered.
class AnsweringBoxes {
public:
    AnsweringBoxes()
    {
        previous_ = SetDialogPresenter({
            .messageBox = [this](std::string_view text) { messages.emplace_back(text); },
            .errorBox = [this](std::string_view text) { errors.emplace_back(text); },
            .busyCursor = {},
        });
    }
    ~AnsweringBoxes() { SetDialogPresenter(previous_); }
    AnsweringBoxes(const AnsweringBoxes&) = delete;
    AnsweringBoxes& operator=(const AnsweringBoxes&) = delete;

    std::vector<std::string> messages;
    std::vector<std::string> errors;

private:
    DialogPresenter previous_;
};
