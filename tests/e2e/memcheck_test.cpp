// SPDX-License-Identifier: MIT
// The real executable under the leak checker of its build through start-up, filled and wireframe
// frames and Escape: under valgrind's memcheck (plain build) no invalid access, no use of
// uninitialised memory, nothing definitely lost; under LeakSanitizer (sanitizer build) nothing
// lost. And the same run with a block lost where the program's own code would lose it, which the
// checker must report whatever its suppressions say; and the suppressions themselves, each of
// which must end on a library's frame, never on the program's.
#include <gtest/gtest.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <fnmatch.h>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/build_tree.h"
#include "harness/display.h"
#include "harness/process.h"
#include "harness/program.h"
#include "harness/window.h"

#ifdef TRIANGLE_UNDER_LEAK_SANITIZER
// NOLINTNEXTLINE(bugprone-reserved-identifier): the runtime's own name, linked into this test too
extern "C" const char *__lsan_default_suppressions();
#endif

namespace {

using namespace std::chrono_literals;

#ifdef TRIANGLE_UNDER_LEAK_SANITIZER
constexpr int checker_found_errors = 1; // AddressSanitizer's, whose leak check it is
constexpr const char *checker_leak_report = "ERROR: LeakSanitizer: detected memory leaks";
#else
constexpr int checker_found_errors = 99;
constexpr const char *checker_leak_report = " are definitely lost in loss record ";
#endif

// The checker's command line: valgrind before the program, or the program alone, which carries
// its own checker.
harness::ProgramCommand checked_program()
{
#ifdef TRIANGLE_UNDER_LEAK_SANITIZER
    return {harness::built_file(TRIANGLE_RENDERING_PATH)};
#else
    return {harness::built_file(TRIANGLE_RENDERING_PATH),
            {VALGRIND_PATH, "--error-exitcode=" + std::to_string(checker_found_errors), "--leak-check=full",
             "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite", "--num-callers=40",
             std::string("--suppressions=") + VALGRIND_SUPPRESSIONS}};
#endif
}

// What the checker's own set-up preloads (the sanitizer runtime first), then the given library.
std::string preloaded_with(const std::string &library)
{
#ifdef TRIANGLE_UNDER_LEAK_SANITIZER
    const char *inherited = std::getenv("LD_PRELOAD");
    std::string checker_own = inherited ? inherited : "";
#else
    std::string checker_own = harness::built_file(KEEP_LIBRARIES_LOADED_PATH);
#endif
    if (library.empty())
        return checker_own;
    return checker_own.empty() ? library : checker_own + ":" + library;
}

struct LeakCase {
    const char *name;
    bool injected; // the library that loses blocks preloaded
};

// The case's name in CTest's list, rather than its bytes.
void PrintTo(const LeakCase &leak, std::ostream *out) { *out << leak.name; }

class LeakCheck : public ::testing::TestWithParam<LeakCase> {};

TEST_P(LeakCheck, StartUpFramesAndEscapeEndAsTheCheckerJudges)
{
    const LeakCase &leak = GetParam();
    const auto display = harness::make_display();
    harness::ProgramUnderTest run(
        *display, checked_program(),
        {{"LD_PRELOAD", preloaded_with(leak.injected ? harness::built_file(INJECTED_LEAKS_PATH) : "")}});

    // Everything is many times slower under valgrind; the bounds add up to less than the test's
    // own time limit.
    const harness::WindowId window = display->wait_for_window(window_title, 120s);
    ASSERT_NE(window, 0u) << run.process().standard_error();
    display->focus_window(window);
    EXPECT_EQ(harness::wait_for_scene(*display, window, harness::Scene::filled, 60s).differences, "");
    display->press_key(GLFW_KEY_P);
    EXPECT_EQ(harness::wait_for_scene(*display, window, harness::Scene::wireframe, 60s).differences, "");
    display->press_key(GLFW_KEY_ESCAPE);

    const auto status = run.process().wait_for_exit(60s);
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    const std::string report = run.process().standard_error();
    if (!leak.injected) {
        EXPECT_EQ(status->code, 0) << report;
        return;
    }
    EXPECT_EQ(status->code, checker_found_errors) << report;
    EXPECT_NE(report.find(checker_leak_report), std::string::npos) << report;
    // Each of the two places is a frame of a lost block's stack, and of nothing else reported.
    for (const char *place : {"glfwSetKeyCallback", "key_handler_that_leaks"})
        EXPECT_NE(report.find(place), std::string::npos) << "nothing lost under " << place << " reported:\n" << report;
}

INSTANTIATE_TEST_SUITE_P(Injected, LeakCheck,
                         ::testing::Values(LeakCase{"NothingLost", false},
                                           LeakCase{"LostInMainAndInTheKeyHandler", true}),
                         [](const ::testing::TestParamInfo<LeakCase> &info) { return std::string(info.param.name); });

// The names of the functions the program defines itself, as a checker shows them.
const std::vector<std::string> &program_functions()
{
    static std::vector<std::string> functions;
    if (!functions.empty())
        return functions;
    harness::Process nm(NM_PATH, {"--defined-only", "--demangle", harness::built_file(TRIANGLE_RENDERING_PATH)},
                        harness::tool_environment());
    const auto status = nm.wait_for_exit();
    EXPECT_TRUE(status && status->exited && status->code == 0) << nm.standard_error();
    std::istringstream lines(nm.standard_output());
    std::string address;
    std::string type;
    std::string name;
    while (lines >> address >> type && std::getline(lines >> std::ws, name))
        if (type == "T" || type == "t")
            functions.push_back(name);
    return functions;
}

// Whether a suppression's pattern (glob or, for LeakSanitizer, a part of a name) matches one of
// the program's own functions or the program itself.
bool matches_the_program(const std::string &pattern, bool part_of_name)
{
    const std::string glob = part_of_name ? "*" + pattern + "*" : pattern;
    for (const std::string &function : program_functions())
        if (fnmatch(glob.c_str(), function.c_str(), 0) == 0)
            return true;
    return fnmatch(glob.c_str(), harness::built_file(TRIANGLE_RENDERING_PATH).c_str(), 0) == 0;
}

#ifdef TRIANGLE_UNDER_LEAK_SANITIZER
// LeakSanitizer matches a pattern against every frame of a leak's stack: each must name a library
// that the program's own code is never part of.
TEST(LeakSuppressions, EachNamesALibraryAndNoneMatchesTheProgram)
{
    std::istringstream lines(__lsan_default_suppressions());
    std::string line;
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.rfind("leak:", 0), 0u) << line;
        const std::string library = line.substr(5);
        EXPECT_TRUE(library.rfind("lib", 0) == 0 || library.find(".so") != std::string::npos)
            << line << " names no library";
        EXPECT_FALSE(matches_the_program(library, true)) << line;
    }
}
#else
// valgrind matches a suppression's frames from where the block was allocated downwards: the last
// of them must be a library's, so that a suppression never reaches into the program's own code.
TEST(MemcheckSuppressions, EachEndsOnALibraryFrame)
{
    std::ifstream file(VALGRIND_SUPPRESSIONS);
    ASSERT_TRUE(file) << VALGRIND_SUPPRESSIONS;
    std::string line;
    std::vector<std::string> frames;
    std::string name;
    while (std::getline(file, line)) {
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.empty() || line[0] == '#')
            continue;
        if (line == "{") {
            frames.clear();
            name.clear();
        } else if (line == "}") {
            ASSERT_FALSE(frames.empty()) << name << " has no frames";
            const std::string &last = frames.back();
            EXPECT_NE(last, "...") << name << " ends on any frame, the program's too";
            EXPECT_TRUE(last.rfind("fun:", 0) == 0 || last.rfind("obj:", 0) == 0) << name << ": " << last;
            EXPECT_FALSE(matches_the_program(last.substr(4), false)) << name << " ends on the program: " << last;
        } else if (name.empty()) {
            name = line;
        } else if (line == "..." || line.rfind("fun:", 0) == 0 || line.rfind("obj:", 0) == 0) {
            frames.push_back(line);
        }
    }
}
#endif

} // namespace
