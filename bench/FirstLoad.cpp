/*
 * Times the first load in a real window, from the click on its button to either the count message
 * or the return of the click. FirstLoad does one such click with a dialog presenter that answers
 * the message itself and takes the time there. FirstLoads repeats it in new processes, alternating
 * with wc, whose time goes into scanSeconds. The two-core variants restrict the process first, and
 * the children inherit that.
 */
#include "FirstLoad.h"

#include "CoreMeasures.h"
#include "MemoryProbe.h"
#include "OffscreenWindow.h"
#include "SampleInChild.h"

#include "knowledge/AttributeTable.h"
#include "platform/Dialogs.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <sched.h>

namespace {

// count stops at the count message, after the tree has painted; ready stops when the click handler
// has returned.
enum class Step { count, ready };

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One click on the load button of a window that has loaded nothing yet, in this process.
Sample FirstLoad(const BenchCase& bench, Step step)
{
    OffscreenWindow window;
    window.form->Files = {bench.outlinePath, bench.attributePath};
    PaintCounter paints;
    window.form->TreeView1->viewport()->installEventFilter(&paints);

    // Setting an empty presenter is the way to get hold of the current one, whose busy cursor is
    // carried over below so that the load still pays for it.
    const DialogPresenter application = SetDialogPresenter({});
    Clock::time_point clicked;
    // Stays negative unless the message box is reached, which the check after the click relies on.
    double counted = -1;
    std::vector<std::string> errors;
    DialogPresenter answering;
    // Called from inside the click. It processes events until the tree has painted and then reads
    // the clock, so the count time includes the first paint, and so does the ready time.
    answering.messageBox = [&](std::string_view text) {
        Check(text == std::to_string(bench.nodes), "wrong count message");
        Check(paints.ProcessEventsUntilPainted(), "the tree did not paint");
        counted = Since(clicked);
    };
    // Errors are collected and checked after the click, so an error box neither blocks the run nor
    // passes unnoticed.
    answering.errorBox = [&](std::string_view text) { errors.emplace_back(text); };
    answering.busyCursor = application.busyCursor;
    SetDialogPresenter(answering);

    const MemoryProbe probe;
    // The message handler holds a reference to this variable, so it must be set before the click.
    clicked = Clock::now();
    window.form->Button1->click();
    const double ready = Since(clicked);
    Sample sample;
    sample.peakKiB = probe.PeakKiB();
    sample.growthKiB = probe.GrowthKiB();
    Check(errors.empty(), "the load showed an error box");
    Check(counted >= 0, "no count message");
    CheckTable(bench.nodes);
    // Both times are taken in every run; the step merely selects which one is reported.
    sample.seconds = step == Step::count ? counted : ready;
    return sample;
}

// Runs of the first load, each in a new process, alternating with runs of wc -l on the same files.
Sample FirstLoads(const BenchCase& bench, Step step)
{
    const auto wc = [&] { return WcSeconds(bench); };
    const auto load = [&] { return FirstLoad(bench, step); };
    const ChildRuns runs = SampleInChildren(bench.runs, wc, load);
    Sample sample = runs.sample;
    sample.scanSeconds = runs.besideSeconds;
    return sample;
}

// Holds this process, and the processes it starts, to the first two of the cores it may run on.
void KeepToTwoCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        throw std::runtime_error("cannot read the cores allowed");
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the lowest allowed cores: if 2, 5 and 7 are allowed, it keeps 2 and 5. With one
    // allowed core the count stays at 1 and the check below throws.
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            CPU_SET(cpu, &two);
    }
    if (CPU_COUNT(&two) < 2 || sched_setaffinity(0, sizeof two, &two) != 0)
        throw std::runtime_error("cannot keep to two cores");
}

} // namespace

Sample MeasureFirstCount(const BenchCase& bench) { return FirstLoads(bench, Step::count); }

Sample MeasureFirstReady(const BenchCase& bench) { return FirstLoads(bench, Step::ready); }

Sample MeasureFirstCountTwoCores(const BenchCase& bench)
{
    // Must come before the runs start, since a process takes its core set from its parent when it
    // is created; wc is held to the same two cores.
    KeepToTwoCores();
    return FirstLoads(bench, Step::count);
}

Sample MeasureFirstReadyTwoCores(const BenchCase& bench)
{
    KeepToTwoCores();
    return FirstLoads(bench, Step::ready);
}
