/*
 * Prints benchmark rows as a table or as JSON lines, and then checks the collected rows against
 * fixed limits. A target looks up its rows by measure and size, works out a ratio or a time and
 * passes it to Verdict. A row that is absent or failed travels as an empty optional, so its target
 * reads as not measured instead of stopping the report. The verdicts are printed and not returned,
 * so a caller cannot act on them.
 */
#include "Report.h"

#include <cstdio>
#include <functional>
#include <optional>

namespace {

double MiB(long kib) { return static_cast<double>(kib) / 1024.0; }

double PerNode(const Row& row) { return row.sample.seconds / static_cast<double>(row.nodes); }

// The floor that the measure's own runs alternated with, where it has one, else the floor row of the same size.
double FloorOf(const Row& row) { return row.sample.floorSeconds > 0 ? row.sample.floorSeconds : row.floorSeconds; }

double FloorRatio(const Row& row) { return row.sample.seconds / FloorOf(row); }

// Quotes and backslashes are escaped, and control characters become blanks, so a line break in an
// error text cannot split a JSON row. Bytes from 0x20 up pass through unchanged.
std::string JsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            quoted += ' ';
        else
            quoted += c;
    }
    return quoted + "\"";
}

// The first row that fits wins. Failed rows are passed over because their times mean nothing. The
// pointer leads into rows and lasts as long as that vector is left alone.
const Row* Find(const std::vector<Row>& rows, const std::string& measure, std::size_t nodes)
{
    for (const Row& row : rows) {
        if (row.measure == measure && row.nodes == nodes && row.sample.error.empty())
            return &row;
    }
    return nullptr;
}

// A value equal to the limit is met. The comparison uses the full value while the print rounds to
// two decimals, so 3.004 against 3 shows as 3.00 and NOT MET.
void Verdict(const char* target, std::optional<double> value, double limit, const char* unit)
{
    if (!value) {
        std::printf("  %-58s not measured\n", target);
        return;
    }
    std::printf("  %-58s %9.2f%s (limit %.2f%s)  %s\n", target, *value, unit, limit, unit,
                *value <= limit ? "met" : "NOT MET");
}

// Carries a missing row through as an empty optional, so that the figure functions can take a row
// for granted.
template <typename Figure>
std::optional<double> Of(const Row* row, Figure figure)
{
    return row ? std::optional<double>(figure(*row)) : std::nullopt;
}

// The targets of the load against wc -l on the same files, which the floor row times beside itself.
void PrintLoadTargets(const std::vector<Row>& rows)
{
    constexpr std::size_t kLarge = 1'000'000;
    constexpr std::size_t kHuge = 10'000'000;
    // Divides by the wc -l time kept in the floor row of the same size, so both rows must be
    // there. A floor without such a time makes the target unmeasured instead of dividing by zero.
    auto toWc = [&](const char* measure, std::size_t nodes) -> std::optional<double> {
        const Row* row = Find(rows, measure, nodes);
        const Row* floor = Find(rows, "floor", nodes);
        if (!row || !floor || floor->sample.scanSeconds <= 0)
            return std::nullopt;
        return row->sample.seconds / floor->sample.scanSeconds;
    };
    Verdict("floor within 1.2 x wc -l", toWc("floor", kLarge), 1.2, "x");
    Verdict("fresh load within 6 x wc -l at 10^6", toWc("fresh", kLarge), 6, "x");
    Verdict("fresh load within 6 x wc -l at 10^7", toWc("fresh", kHuge), 6, "x");
    Verdict("count message and tree painted within 3 x wc -l", toWc("window", kLarge), 3, "x");
    for (const std::size_t nodes : {kLarge, kHuge}) {
        const std::string target =
            "fresh load's peak memory within 1.5 x both files at " + std::string(nodes == kLarge ? "10^6" : "10^7");
        Verdict(target.c_str(),
                Of(Find(rows, "fresh", nodes),
                   [](const Row& r) {
                       // growthKiB is turned into bytes before dividing: a rise of 150,000 KiB for
                       // files of 102,400,000 bytes gives 1.5.
                       return static_cast<double>(r.sample.growthKiB) * 1024 / static_cast<double>(r.fileBytes);
                   }),
                1.5, "x");
    }
    for (const std::size_t nodes : {kLarge, kHuge}) {
        const std::string size = nodes == kLarge ? " at 10^6" : " at 10^7";
        // Against the runs of wc -l that alternated with the measure's own.
        auto toOwnWc = [](const Row& r) { return r.sample.seconds / r.sample.scanSeconds; };
        Verdict(("first-count within 2.5 x wc -l" + size).c_str(), Of(Find(rows, "first-count", nodes), toOwnWc), 2.5,
                "x");
        Verdict(("first-ready within 5 x wc -l" + size).c_str(), Of(Find(rows, "first-ready", nodes), toOwnWc), 5, "x");
        Verdict(("first-ready's peak memory within 1.2 x both files" + size).c_str(),
                Of(Find(rows, "first-ready", nodes),
                   [](const Row& r) {
                       return static_cast<double>(r.sample.growthKiB) * 1024 / static_cast<double>(r.fileBytes);
                   }),
                1.2, "x");
    }
    // Dividing by the node count shows whether the cost grows faster than the input. With 0.5 s at
    // 10^6 and 5.4 s at 10^7 the ratio is 1.08, which is met, though the whole time grew 10.8
    // times.
    const Row* firstReady = Find(rows, "first-ready", kLarge);
    Verdict("first-ready: s/node at 10^7 within 1.1 x that at 10^6",
            firstReady
                ? Of(Find(rows, "first-ready", kHuge), [&](const Row& r) { return PerNode(r) / PerNode(*firstReady); })
                : std::nullopt,
            1.1, "x");
    const Row* large = Find(rows, "fresh", kLarge);
    // The lambda dereferences large, which is why the test for null has to come before Of is
    // called.
    Verdict("fresh load: s/node at 10^7 within 1.3 x that at 10^6",
            large ? Of(Find(rows, "fresh", kHuge), [&](const Row& r) { return PerNode(r) / PerNode(*large); })
                  : std::nullopt,
            1.3, "x");
    // Here scanSeconds is the time for the random keys, not one of wc -l.
    Verdict("ini-flood within 3 x random keys",
            Of(Find(rows, "ini-flood", kLarge), [](const Row& r) { return r.sample.seconds / r.sample.scanSeconds; }),
            3, "x");
}

} // namespace

// The column widths must match those of PrintTableRow.
void PrintTableHeader()
{
    std::printf("%-14s %9s %11s %9s %9s %8s %10s %10s\n", "measure", "N", "seconds", "ns/node", "x floor", "x scan",
                "peak MiB", "rise MiB");
}

void PrintTableRow(const Row& row)
{
    // A failed row has no figures to show, so it ends here with its error text.
    if (!row.sample.error.empty()) {
        std::printf("%-14s %9zu  FAILED: %s\n", row.measure.c_str(), row.nodes, row.sample.error.c_str());
        return;
    }
    // Stays empty for a measure without a comparison time, which leaves the column blank and
    // avoids dividing by zero.
    char scan[16] = "";
    if (row.sample.scanSeconds > 0)
        std::snprintf(scan, sizeof scan, "%.2f", row.sample.seconds / row.sample.scanSeconds);
    std::printf("%-14s %9zu %11.6f %9.1f %9.3f %8s %10.1f %10.1f\n", row.measure.c_str(), row.nodes, row.sample.seconds,
                PerNode(row) * 1e9, FloorRatio(row), scan, MiB(row.sample.peakKiB), MiB(row.sample.growthKiB));
    // Flushed so that the row appears at once even when stdout is a file or pipe, which is
    // otherwise written in larger blocks.
    std::fflush(stdout);
}

// Writes one complete object on one line. A failed row carries its error in place of the figures,
// so a reader must look for that key first.
void PrintJsonRow(const Row& row)
{
    std::printf("{\"measure\":%s,\"nodes\":%zu", JsonString(row.measure).c_str(), row.nodes);
    if (!row.sample.error.empty()) {
        std::printf(",\"error\":%s}\n", JsonString(row.sample.error).c_str());
        return;
    }
    // ratio_to_floor is worked out from the same floor_seconds that is printed here, whether that
    // came from the sample or from the floor row.
    std::printf(",\"seconds\":%.9g,\"seconds_per_node\":%.6g,\"floor_seconds\":%.9g,\"ratio_to_floor\":%.6g",
                row.sample.seconds, PerNode(row), FloorOf(row), FloorRatio(row));
    // These keys, like levels below, are left out when there is no value, so a reader must not
    // count on them.
    if (row.sample.scanSeconds > 0)
        std::printf(",\"scan_seconds\":%.9g,\"ratio_to_scan\":%.6g", row.sample.scanSeconds,
                    row.sample.seconds / row.sample.scanSeconds);
    if (row.levels > 0)
        std::printf(",\"levels\":%zu", row.levels);
    std::printf(",\"peak_rss_bytes\":%ld,\"rss_rise_bytes\":%ld,\"file_bytes\":%llu}\n", row.sample.peakKiB * 1024,
                row.sample.growthKiB * 1024, static_cast<unsigned long long>(row.fileBytes));
    std::fflush(stdout);
}

void PrintTargets(const std::vector<Row>& rows)
{
    constexpr std::size_t kLarge = 1'000'000;
    constexpr std::size_t kMedium = 100'000;
    std::printf("\nTargets at N = %zu:\n", kLarge);
    auto floorRatio = [](const Row& row) { return FloorRatio(row); };
    auto scanRatio = [](const Row& row) { return row.sample.seconds / row.sample.scanSeconds; };
    Verdict("load within 10 x floor", Of(Find(rows, "load", kLarge), floorRatio), 10, "x");
    Verdict("outline within 4 x floor", Of(Find(rows, "outline", kLarge), floorRatio), 4, "x");
    const Row* outline = Find(rows, "outline", kLarge);
    // Each against its own floor, so that the two processes' difference in the machine's speed cancels out.
    auto toOutline = [&](const Row& row) { return FloorRatio(row) / FloorRatio(*outline); };
    Verdict("window within 1.5 x outline", outline ? Of(Find(rows, "window", kLarge), toOutline) : std::nullopt, 1.5,
            "x");
    Verdict("count message within 1 s of the click",
            Of(Find(rows, "window", kLarge), [](const Row& r) { return r.sample.seconds; }), 1, "s");
    Verdict("find-miss within 3 x flat scan", Of(Find(rows, "find-miss", kLarge), scanRatio), 3, "x");
    Verdict("value-miss within 3 x flat scan", Of(Find(rows, "value-miss", kLarge), scanRatio), 3, "x");
    Verdict("trail of 100000 levels within 1 s",
            Of(Find(rows, "trail", kLarge), [](const Row& r) { return r.sample.seconds; }), 1, "s");
    for (const std::size_t nodes : {kLarge, 10 * kLarge}) {
        // The exponent is 6 for kLarge and 7 for anything else, so another size in the list above
        // needs a change here too.
        const std::string target =
            "value-search at 10^" + std::to_string(nodes == kLarge ? 6 : 7) + " within 1.2 x flat search";
        Verdict(target.c_str(), Of(Find(rows, "value-search", nodes), scanRatio), 1.2, "x");
    }
    Verdict("trail-flood within 3 x random entries", Of(Find(rows, "trail-flood", kLarge), scanRatio), 3, "x");
    Verdict("load's memory rise within 3 x both files",
            Of(Find(rows, "load", kLarge),
               [](const Row& r) {
                   return static_cast<double>(r.sample.growthKiB) * 1024 / static_cast<double>(r.fileBytes);
               }),
            3, "x");
    PrintLoadTargets(rows);
    // Both sizes must have run. At 0.02 s for 10^5 nodes and 0.28 s for 10^6, the cost per node
    // rises 1.4 times, which is met.
    for (const char* measure :
         {"floor", "outline", "attributes", "load", "find-miss", "value-miss", "trail", "window"}) {
        const Row* medium = Find(rows, measure, kMedium);
        const std::string target = std::string(measure) + ": s/node at 10^6 within 1.5 x that at 10^5";
        Verdict(target.c_str(),
                medium ? Of(Find(rows, measure, kLarge), [&](const Row& r) { return PerNode(r) / PerNode(*medium); })
                       : std::nullopt,
                1.5, "x");
    }
}
