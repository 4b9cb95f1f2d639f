#pragma once

#include "TestFiles.h"

#include "knowledge/AttributeTable.h"
#include "platform/Dialogs.h"
#include "ui/Form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

// The real main window, with message and error boxes answered at once and remembered.
class WindowFixture : public testing::Test {
protected:
    void SetUp() override
    {
        DialogPresenter answering;
        answering.messageBox = [this](std::string_view text) { messages.emplace_back(text); };
        answering.errorBox = [this](std::string_view text) { errors.emplace_back(text); };
        previous_ = SetDialogPresenter(answering);
        NodeCount = 0;
        ResizeAttributeTable(0);
        form = std::make_unique<TForm1>();
    }

    void TearDown() override
    {
        form.reset();
        SetDialogPresenter(previous_);
    }

    // Writes the outline into the working directory and the attribute file beside the program, then loads.
    void Load(std::string_view outline, std::string_view attributes = "")
    {
        dir.Write("bd.txt", outline);
        ini = std::make_unique<AttributeFileBesideProgram>(attributes);
        form->Button1->click();
    }

    // Types text into the search box and presses the search button.
    void Search(const QString& text)
    {
        form->Edit1->setText(text);
        form->Button2->click();
    }

    [[nodiscard]] std::vector<std::string> ListLines() const { return form->ListBox1->Items()->Lines(); }

    TempDir dir;
    WorkingDirectory cwd{dir.Path()};
    std::unique_ptr<AttributeFileBesideProgram> ini;
    std::unique_ptr<TForm1> form;
    std::vector<std::string> messages;
    std::vector<std::string> errors;

private:
    DialogPresenter previous_;
};
