#include "WindowFixture.h"

#include "platform/Dialogs.h"
#include "widgets/QtDialogs.h"
#include "widgets/RepaintWindows.h"

#include <QAbstractItemModelTester>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

namespace {

// For its scope, each KeepWindowPainted of a load runs step, which repaints or not.
class PainterScope {
public:
    explicit PainterScope(std::function<void()> step) : previous_(SetWindowPainter(std::move(step))) {}
    ~PainterScope() { SetWindowPainter(std::move(previous_)); }
    PainterScope(const PainterScope&) = delete;
    PainterScope& operator=(const PainterScope&) = delete;

private:
    std::function<void()> previous_;
};

// Counts the paint events that reach the object it filters.
class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

class RepaintWindowsTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ASSERT_TRUE(ShowAndActivate());
        form->TreeView1->viewport()->installEventFilter(&paints);
    }

    // Asks for the tree to be painted again, as when the window is uncovered, then runs painter; gives whether the
    // tree was painted meanwhile.
    bool PaintedBy(const std::function<void()>& painter)
    {
        form->TreeView1->viewport()->update();
        const int before = paints.count;
        painter();
        return paints.count > before;
    }

    PaintCounter paints;
};

// A root with nodes children, and the three rows of attributes of every node: large enough that the placement
// and the walk over the attribute file (which runs in parts on several threads) each repaint more than once.
std::string WideOutline(int nodes)
{
    std::string text = "root\n";
    for (int i = 1; i < nodes; ++i)
        text += "\tn" + std::to_string(i) + "\n";
    return text;
}

std::string FullAttributes(int nodes)
{
    std::string text;
    for (const char* section : {"associations", "parameters", "values"}) {
        text += "[" + std::string(section) + "]\n";
        for (int i = 0; i < nodes; ++i)
            text += "item" + std::to_string(i) + "=" + section[0] + std::to_string(i) + "\n";
    }
    return text;
}

TEST_F(RepaintWindowsTest, TheWindowRepaintsAtEachStepWhileTheTreeShowsNothingUntilItIsPlaced)
{
    constexpr int kNodes = 300'000;
    Load("old\n\tchild\n");
    form->TreeView1->expandAll();
    // What a view may still hold of the tree before: the model answers it without reading the store.
    const QModelIndex child = form->TreeView1->model()->index(0, 0, form->TreeView1->model()->index(0, 0));
    const QAbstractItemModelTester tester(form->TreeView1->model(),
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Step {
        int nodeCount;
        int rows;
        bool childShown;
        bool windowThread;
        bool painted;
    };
    std::vector<Step> steps;
    const PainterScope painter([&] {
        const int rows = form->TreeView1->model()->rowCount();
        const bool windowThread = QThread::currentThread() == form->thread();
        const bool childShown = child.data().isValid() || child.parent().isValid();
        steps.push_back({NodeCount, rows, childShown, windowThread, PaintedBy(RepaintWindows)});
    });
    Load(WideOutline(kNodes), FullAttributes(kNodes));

    EXPECT_EQ(messages, (std::vector<std::string>{"2", std::to_string(kNodes)}));
    EXPECT_TRUE(errors.empty());
    int placing = 0;
    int filling = 0;
    for (const Step& step : steps) {
        EXPECT_TRUE(step.windowThread);
        EXPECT_TRUE(step.painted);
        // Before the count the tree is being replaced, and shows nothing of the old one or the new.
        (step.nodeCount == 0 ? placing : filling) += 1;
        EXPECT_EQ(step.rows, step.nodeCount == 0 ? 0 : 1);
        EXPECT_EQ(step.childShown, step.nodeCount != 0);
    }
    // The read of the outline, a step every kRepaintStride nodes and the child index; each of the attribute file's
    // two chunks, and the walk's part on this thread every kRepaintStride keys.
    EXPECT_GE(placing, 5);
    EXPECT_GE(filling, 2);
    ASSERT_EQ(form->TreeView1->model()->rowCount(), 1);
    EXPECT_EQ(form->TreeView1->model()->index(0, 0).data().toString(), "root");
    ASSERT_EQ(AttributeTable[0].Count(), static_cast<std::size_t>(kNodes));
    EXPECT_EQ(AttributeTable[2][kNodes - 1], "v" + std::to_string(kNodes - 1));
}

struct IntervalCase {
    const char* name;
    std::chrono::milliseconds interval;
    bool everyStep; // otherwise the first step alone
};

void PrintTo(const IntervalCase& c, std::ostream* out) { *out << c.name; }

class RepaintIntervalTest : public RepaintWindowsTest, public testing::WithParamInterface<IntervalCase> {};

TEST_P(RepaintIntervalTest, RepaintsOnceTheIntervalHasPassed)
{
    const std::function<void()> throttled = RepaintEvery(GetParam().interval);
    std::vector<bool> painted;
    const PainterScope painter([&] { painted.push_back(PaintedBy(throttled)); });
    Load("a\n\tb\n", "[values]\nitem0=v\n");
    ASSERT_GE(painted.size(), 3U);
    for (std::size_t step = 0; step < painted.size(); ++step)
        EXPECT_EQ(painted[step], step == 0 || GetParam().everyStep) << "step " << step;
}

INSTANTIATE_TEST_SUITE_P(Intervals, RepaintIntervalTest,
                         testing::Values(IntervalCase{"none", std::chrono::milliseconds(0), true},
                                         IntervalCase{"hour", std::chrono::hours(1), false}),
                         [](const testing::TestParamInfo<IntervalCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(RepaintWindowsTest, InputAndQueuedClicksDuringTheLoadRunNothing)
{
    bool timerFired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
    form->Edit1->setFocus();
    bool firedDuringLoad = false;
    bool first = true;
    const PainterScope painter([&] {
        if (std::exchange(first, false)) {
            const QPointF centre = QRectF(form->Button2->rect()).center();
            const QPointF global = form->Button2->mapToGlobal(centre);
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(form->Button2, new QMouseEvent(type, centre, global, Qt::LeftButton,
                                                                           Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(
                form->Edit1, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
            QMetaObject::invokeMethod(form->Button2, &QAbstractButton::click, Qt::QueuedConnection);
            QMetaObject::invokeMethod(form->Button1, &QAbstractButton::click, Qt::QueuedConnection);
            timer.start(0);
        }
        RepaintWindows();
        firedDuringLoad = firedDuringLoad || timerFired;
    });
    Load("a\n\tb\n");
    EXPECT_FALSE(firedDuringLoad);
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
    // The timer's work waited for the end of the load; the input and the clicks inside it were dropped.
    EXPECT_TRUE(timerFired);
    EXPECT_EQ(messages, std::vector<std::string>{"2"});
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(form->Edit1->text().isEmpty());
    EXPECT_TRUE(ListLines().empty());
}

TEST_F(RepaintWindowsTest, ACloseDuringTheLoadWaitsForItsEnd)
{
    bool first = true;
    bool visibleAfterClose = false;
    const PainterScope painter([&] {
        if (std::exchange(first, false)) {
            // A close that reaches the window inside the load, as one from the window system would where it were
            // not held with the input (Qt's xcb holds WM_DELETE_WINDOW so).
            QCoreApplication::postEvent(form->windowHandle(), new QCloseEvent);
            RepaintWindows();
            visibleAfterClose = form->isVisible();
        }
    });
    Load("a\n\tb\n", "[values]\nitem1=v\n");
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(messages, std::vector<std::string>{"2"});
    ASSERT_EQ(AttributeTable[2].Count(), 2U);
    EXPECT_EQ(AttributeTable[2][1], "v");
    EXPECT_FALSE(form->isVisible());
}

TEST_F(RepaintWindowsTest, AQueuedErrorBoxWaitsForTheEndOfTheRepaint)
{
    bool first = true;
    bool shownDuringLoad = false;
    const PainterScope painter([&] {
        if (std::exchange(first, false))
            ShowErrorBoxLater(form.get(), "Shown later");
        RepaintWindows();
        shownDuringLoad = shownDuringLoad || !errors.empty();
    });
    Load("a\n\tb\n");
    EXPECT_FALSE(shownDuringLoad);
    QCoreApplication::processEvents();
    EXPECT_EQ(errors, std::vector<std::string>{"Shown later."});
}

} // namespace
