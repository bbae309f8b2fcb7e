// SPDX-License-Identifier: MIT
// Measures the program against the bare stack from outside, on a private display server of the
// back end TRIANGLE_TEST_DISPLAY names: time from exec to the first completed buffer swap, mean
// time per frame and frame rate, processor use, and peak resident memory. Runs alternate program
// and baseline; the table shows medians and the median of the per-pair ratios.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/display.h"
#include "harness/probe_clock.h"
#include "harness/probe_log.h"
#include "harness/program.h"

namespace {

// Each run starts one executable with a probe that logs buffer swaps and closes it after 2100 of
// them, and measure turns the log and the process's own accounting into one Figures. The main
// function keeps the results in two vectors where equal indices belong to the same pair, and the
// ratios depend on that. A failed run ends the whole benchmark with exit code 1, so no table is
// printed from partial data.
constexpr size_t warm_up_frames = 100;
constexpr size_t measured_frames = 2000;

// The table picks a column by pointer to a double member, so a figure meant for a row must be a
// double. The initialiser in measure fills the fields by position, so the order here matters.
struct Figures {
    double start_ms;
    double frame_us;
    double frames_per_s;
    double cpu_cores; // processor time over the run's wall time, from exec to exit
    double peak_mib;
    std::string version_line; // what the run wrote to standard output
};

// One run, closed by the probe after its last measured frame.
Figures measure(const harness::Display &display, const std::string &path)
{
    harness::TempDir files;
    const std::string log_path = files.path() + "/probe.log";
    harness::EnvironmentChanges environment = harness::probe_environment(GLFW_PROBE_PATH, log_path);
    environment["GLFW_PROBE_CLOSE_AFTER_SWAPS"] = std::to_string(warm_up_frames + measured_frames);

    // Read before the process is created, so its creation counts towards the start time. The
    // logged swap times have this value subtracted from them, so both must come from the same
    // clock.
    const long long started = harness::now_ns();
    harness::ProgramUnderTest run(display, {path}, environment);
    const auto status = run.process().wait_for_exit(std::chrono::minutes(5));
    const long long ended = harness::now_ns();
    if (!status || !status->exited || status->code != 0) {
        std::fprintf(stderr, "%s: %s\n%s", path.c_str(), harness::describe(status).c_str(),
                     run.process().standard_error().c_str());
        std::exit(1);
    }

    std::vector<long long> swaps;
    for (const harness::ProbeEvent &event : harness::read_probe_log(log_path))
        if (event.kind == harness::ProbeEvent::Kind::swap)
            swaps.push_back(event.time_ns);
    // Guards the indexing below, which reaches element 2099, and the use of the first swap.
    if (swaps.size() < warm_up_frames + measured_frames) {
        std::fprintf(stderr, "%s: only %zu swaps logged\n", path.c_str(), swaps.size());
        std::exit(1);
    }
    // Index 99 is the last warm-up swap and index 2099 the last measured one, so exactly 2000
    // intervals lie between them. A span of 4 s is 4e9 ns, or 4e6 us, which gives 2000 us a frame
    // and so 500 frames per second.
    const double frame_us =
        static_cast<double>(swaps[warm_up_frames + measured_frames - 1] - swaps[warm_up_frames - 1]) / 1e3 /
        measured_frames;
    return {
        static_cast<double>(swaps.front() - started) / 1e6,
        frame_us,
        1e6 / frame_us,
        run.process().cpu_seconds() / (static_cast<double>(ended - started) / 1e9),
        static_cast<double>(run.process().peak_resident_kib()) / 1024.0,
        run.process().standard_output(),
    };
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; an even
// count averages the two middle values, so 1, 2, 4, 8 gives 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Skips the colon and the one character after it, so "model name : X" yields "X". A file that
// cannot be opened ends the loop at once and gives "unknown", as does one without a matching line.
std::string first_line_of(const std::string &path, const std::string &prefix)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return line.substr(line.find(':') + 2);
    return "unknown";
}

} // namespace

int main(int argc, char **argv)
{
    // Text that is not a number becomes 0 and is raised to 1, so the medians and the version line
    // have at least one run to read.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const auto display = harness::make_display();

    std::vector<Figures> program;
    std::vector<Figures> baseline;
    for (int pair = 0; pair < pairs; ++pair) {
        program.push_back(measure(*display, harness::built_file(TRIANGLE_RENDERING_PATH)));
        baseline.push_back(measure(*display, harness::built_file(BARE_STACK_PATH)));
        // Progress goes to standard error, which leaves standard output holding just the report.
        std::fprintf(stderr, "pair %d of %d done\n", pair + 1, pairs);
    }

    // The format must take one string and then three doubles. The last column is not the quotient
    // of the two before it: program values 2, 4, 9 against 1, 4, 3 give ratios 2, 1, 3 with median
    // 2, while the medians 4 and 3 would give 1.33.
    const auto row = [&](const char *name, double Figures::*figure, const char *format) {
        std::vector<double> ours;
        std::vector<double> theirs;
        std::vector<double> ratios;
        for (int i = 0; i < pairs; ++i) {
            ours.push_back(program[i].*figure);
            theirs.push_back(baseline[i].*figure);
            ratios.push_back(program[i].*figure / baseline[i].*figure);
        }
        char line[200];
        std::snprintf(line, sizeof line, format, name, median(ours), median(theirs), median(ratios));
        std::puts(line);
    };

    std::printf("%d runs each of the program and the bare stack, alternating; %zu frames measured after %zu\n", pairs,
                measured_frames, warm_up_frames);
    std::printf("display: %s; machine: %u cores, %s; OpenGL %s\n\n", display->name().c_str(),
                std::thread::hardware_concurrency(), first_line_of("/proc/cpuinfo", "model name").c_str(),
                program.front().version_line.substr(0, program.front().version_line.find('\n')).c_str());
    std::puts("| figure | program (median) | bare stack (median) | program / bare stack (median of pairs) |");
    std::puts("|---|---|---|---|");
    row("exec to first swap", &Figures::start_ms, "| %s | %.1f ms | %.1f ms | %.2f |");
    row("time per frame", &Figures::frame_us, "| %s | %.1f us | %.1f us | %.2f |");
    row("frame rate", &Figures::frames_per_s, "| %s | %.0f /s | %.0f /s | %.2f |");
    row("processor use", &Figures::cpu_cores, "| %s | %.2f cores | %.2f cores | %.2f |");
    row("peak resident memory", &Figures::peak_mib, "| %s | %.1f MiB | %.1f MiB | %.2f |");
    return 0;
}
