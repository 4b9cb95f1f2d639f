#include "platform/Dialogs.h"
#include "widgets/RepaintWindows.h"
#include "widgets/TApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    // Every load of every window test repaints at each step that may, however quick the test's files are.
    SetWindowPainter(RepaintWindows);
    return RUN_ALL_TESTS();
}
