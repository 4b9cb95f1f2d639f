#pragma once

#include "AnsweringBoxes.h"
#include "LocaleScope.h"
#include "TestFiles.h"

#include "knowledge/AttributeTable.h"
#include "ui/Form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MessageDialog;

// Runs each test in the C.UTF-8 locale, whatever the environment's: the tests write their texts in UTF-8.
class Utf8LocaleFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(locale_.Valid()) << "no locale C.UTF-8"; }

private:
    LocaleScope locale_{"C.UTF-8"};
};

// The real main window, loading its two files from a fresh temporary folder that is also the working directory.
class FormFixture : public Utf8LocaleFixture {
protected:
    void SetUp() override
    {
        Utf8LocaleFixture::SetUp();
        NodeCount = 0;
        ResizeAttributeTable(0);
        form = std::make_unique<TForm1>();
        form->Files = {dir.File("bd.txt"), dir.File("bd.ini")};
    }
    void TearDown() override { form.reset(); }

    // Shows the window and makes it the active one, as a user's first click would; false when it never became so.
    [[nodiscard]] bool ShowAndActivate()
    {
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }

    // Writes both files where the load button looks for them.
    void WriteFiles(std::string_view outline, std::string_view attributes) const
    {
        dir.Write("bd.txt", outline);
        dir.Write("bd.ini", attributes);
    }

    TempDir dir;
    WorkingDirectory cwd{dir.Path()};
    std::unique_ptr<TForm1> form;
};

// The real main window, with message and error boxes answered at once and remembered.
class WindowFixture : public FormFixture {
protected:
    // Writes both files, then presses the load button.
    void Load(std::string_view outline, std::string_view attributes = "")
    {
        WriteFiles(outline, attributes);
        form->Button1->click();
    }

    // Types text into the search box and presses the search button.
    void Search(const QString& text)
    {
        form->Edit1->setText(text);
        form->Button2->click();
    }

    [[nodiscard]] std::vector<std::string> ListLines() const { return form->ListBox1->Items()->Lines(); }

    AnsweringBoxes boxes;
    std::vector<std::string>& messages = boxes.messages;
    std::vector<std::string>& errors = boxes.errors;
};

// Runs check on the real modal box once it is open, then closes it with key, sent to the box's focused button
// as a user's key press would be; key may hold modifiers (Qt::KeypadModifier). Call before what opens the box.
void WhenBoxOpens(std::function<void(MessageDialog*)> check, int key, int attempts = 500);
