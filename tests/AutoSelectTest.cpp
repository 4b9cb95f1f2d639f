// The search box selects its whole text when Tab or Shift+Tab brings the focus, and only then; the selection
// is made after the focus change, so a key that arrives with the Tab must still replace the whole text.
#include "WindowFixture.h"

namespace {

class AutoSelectTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ASSERT_TRUE(ShowAndActivate());
    }
};

TEST_F(AutoSelectTest, TabAndShiftTabSelectTheWholeText)
{
    const struct {
        const char* name;
        QWidget* from;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{"Tab from the load button", form->Button1, Qt::NoModifier},
                 {"Shift+Tab from the search button", form->Button2, Qt::ShiftModifier}};
    for (const auto& c : cases) {
        form->Edit1->setText(QStringLiteral("two words"));
        form->Edit1->setCursorPosition(3);
        c.from->setFocus();
        QTest::keyClick(c.from, Qt::Key_Tab, c.modifiers);
        ASSERT_EQ(QApplication::focusWidget(), form->Edit1) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([this] { return form->Edit1->selectedText() == "two words"; })) << c.name;
    }
}

TEST_F(AutoSelectTest, KeysTypedRightAfterTabReplaceTheWholeText)
{
    form->Edit1->setText(QStringLiteral("old"));
    form->Button1->setFocus();
    // No event processing between the keys, as when they arrive together.
    QTest::keyClick(form->Button1, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "vC");
    EXPECT_EQ(form->Edit1->text(), "vC");
    QTest::qWait(20);
    EXPECT_EQ(form->Edit1->text(), "vC");
    EXPECT_FALSE(form->Edit1->hasSelectedText()) << "no late selection over what was typed";

    // Leaving before the selection is made leaves nothing to select later.
    form->Edit1->setText(QStringLiteral("old"));
    form->Button1->setFocus();
    QTest::keyClick(form->Button1, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->Button2);
    QTest::qWait(20);
    EXPECT_FALSE(form->Edit1->hasSelectedText());
}

TEST_F(AutoSelectTest, OtherFocusSelectsNothing)
{
    form->Edit1->setText(QStringLiteral("old"));
    const Qt::FocusReason reasons[] = {Qt::MouseFocusReason, Qt::OtherFocusReason, Qt::ActiveWindowFocusReason};
    for (const Qt::FocusReason reason : reasons) {
        form->Button1->setFocus();
        form->Edit1->setFocus(reason);
        QTest::qWait(20);
        EXPECT_FALSE(form->Edit1->hasSelectedText()) << "focus reason " << reason;
    }
}

} // namespace
