#include "WindowMeasures.h"

#include "AttributeEntries.h"
#include "CoreMeasures.h"
#include "KnowledgeBaseGenerator.h"
#include "OffscreenWindow.h"
#include "TimedRuns.h"

#include "knowledge/AttributeTable.h"
#include "platform/Dialogs.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A tree of nodes nodes: top-level fillers, then a chain of levels nodes, each the only child of the one before.
// Every node is described once, at a shuffled index of the table. Gives the value that leads to the deepest node.
std::string BuildTrailTree(TTreeNodes& items, std::size_t nodes, std::size_t levels)
{
    std::string buffer;
    std::vector<std::size_t> offsets;
    offsets.reserve(nodes + 1);
    for (std::size_t i = 0; i < nodes; ++i) {
        offsets.push_back(buffer.size());
        buffer += (i + levels < nodes ? "filler " : "level ") + std::to_string(i);
    }
    offsets.push_back(buffer.size());
    const std::string_view texts = buffer;

    items.BeginUpdate();
    items.Clear();
    items.SetBuffer(TextBuffer(buffer));
    const std::size_t firstLevel = nodes - levels;
    for (std::size_t i = 0; i < nodes; ++i) {
        const auto parent = i <= firstLevel ? TTreeNodes::kNoNode : static_cast<std::int32_t>(i - 1);
        items.Append(parent, offsets[i], offsets[i + 1] - offsets[i]);
    }
    items.EndUpdate();

    Random random(nodes);
    const std::vector<std::uint32_t> described = Shuffled(nodes, random);
    std::vector<AttributeEntry> entries(nodes);
    std::string wanted;
    for (std::size_t i = 0; i < nodes; ++i) {
        const std::size_t node = described[i];
        entries[i] = {std::string(texts.substr(offsets[node], offsets[node + 1] - offsets[node])),
                      "parameter " + std::to_string(i), "value " + std::to_string(i)};
        if (node == nodes - 1)
            wanted = "value " + std::to_string(i);
    }
    LoadAttributeEntries(entries);
    return wanted;
}

} // namespace

// A tenth of the nodes but at least one: 1000 gives 100, 5 gives 1.
std::size_t TrailLevels(std::size_t nodes) { return std::max<std::size_t>(1, nodes / 10); }

Sample MeasureTrail(const BenchCase& bench)
{
    OffscreenWindow window;
    std::vector<std::string> messages;
    DialogPresenter remembering;
    remembering.messageBox = [&](std::string_view text) { messages.emplace_back(text); };
    SetDialogPresenter(remembering);
    const std::size_t levels = TrailLevels(bench.nodes);
    const std::string value = BuildTrailTree(*window.form->TreeView1->Items(), bench.nodes, levels);
    window.form->Edit1->setText(QString::fromStdString(value));
    QApplication::processEvents();

    TListBox& list = *window.form->ListBox1;
    // The checks stand outside Seconds, so they don't count towards the time.
    return TimedRuns(bench.runs, [&] {
        const double seconds = Seconds([&] {
            window.form->Button2->click();
            QApplication::processEvents();
        });
        // Three lines for each level, so 1000 nodes give 300. The count must hold after each run,
        // so lines left over from the run before would fail it.
        Check(list.Items()->Count() == 3 * levels, "wrong number of lines");
        Check(list.model()->rowCount() == static_cast<int>(3 * levels), "the list shows the wrong number of lines");
        Check(messages.back().ends_with("level " + std::to_string(bench.nodes - 1) + "    "), "wrong path message");
        return seconds;
    });
}

Sample MeasureWindow(const BenchCase& bench)
{
    OffscreenWindow window;
    if (chdir(bench.directory.c_str()) != 0)
        throw std::runtime_error("cannot enter " + bench.directory);
    TTreeView& tree = *window.form->TreeView1;
    PaintCounter paints;
    // An item view paints on its viewport, so the filter has to sit there and not on the tree.
    tree.viewport()->installEventFilter(&paints);

    // The busy cursor is the application's own; the checks below see that it is on while the tree loads and off
    // while the count message is open.
    const DialogPresenter application = SetDialogPresenter({});
    std::vector<bool> busy;
    std::chrono::steady_clock::time_point clicked;
    double painted = 0;
    DialogPresenter timing;
    timing.messageBox = [&](std::string_view text) {
        Check(text == std::to_string(bench.nodes), "wrong count message");
        // A real message box runs the event loop, which lays the tree out and paints the window behind it.
        Check(paints.ProcessEventsUntilPainted(), "the tree did not paint");
        // Taken inside the message callback, while the click is still being handled, so work done
        // after the message is left out.
        painted = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
        busy.push_back(QApplication::overrideCursor() != nullptr);
    };
    // Passes the call on first, so the real override cursor changes and the message callback can
    // look at it.
    timing.busyCursor = [&](bool on) {
        application.busyCursor(on);
        busy.push_back(on);
    };
    SetDialogPresenter(timing);
    return TimedRuns(
        bench.runs,
        [&] {
            // Without this a second run would append to the first run's record and fail the
            // comparison below.
            busy.clear();
            // A negative time marks that no message came; the callback overwrites it.
            painted = -1;
            clicked = std::chrono::steady_clock::now();
            window.form->Button1->click();
            Check(painted >= 0, "no count message");
            // In order: on and off around the load, no override cursor seen under the message,
            // then on and off once more after it.
            Check(busy == std::vector<bool>({true, false, false, true, false}),
                  "the busy cursor was not on during the load, or on under the count message");
            Check(tree.model()->rowCount() > 0 && tree.visualRect(tree.model()->index(0, 0)).isValid(),
                  "the tree was not laid out");
            return painted;
        },
        [&] { return FloorSeconds(bench); });
}
