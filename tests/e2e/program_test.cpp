// The real executable in a real window: its output, its picture, its exit status.
#include <regex>

#include <gtest/gtest.h>

#include "harness/x_harness.h"

namespace {

using harness::EnvironmentChanges;
using harness::XServer;

// The build's own program, or the one the environment names (the Windows build under Wine).
const harness::ProgramCommand program = harness::program_command(TRIANGLE_RENDERING_PATH);

// A version string as OpenGL reports it ("4.5 (Compatibility Profile) Mesa 22.3.6"), one line;
// on Windows the line ends in CRLF, which [^\n]* takes in.
const std::regex version_line(R"([0-9]+\.[0-9]+[^\n]*\n)");

class ProgramTest : public ::testing::TestWithParam<std::vector<std::string>> {
protected:
    std::string wait_for_filled_scene(harness::XWindow window)
    {
        return harness::wait_for_scene(display(), window, harness::Scene::filled).differences;
    }

    Display *display() const { return server.connection(); }

    XServer server;
};

TEST_P(ProgramTest, WritesTheVersionLineDrawsTheSceneAndExitsZeroWhenClosedThroughItsFrame)
{
    harness::ProgramUnderTest run(server, program, {}, GetParam());
    const harness::XWindow window = harness::wait_for_window(display());
    ASSERT_NE(window, 0u) << run.process().standard_error();

    EXPECT_EQ(harness::window_title(display(), window), harness::program_title);
    EXPECT_EQ(harness::window_size(display(), window), std::make_pair(640, 480));
    EXPECT_EQ(wait_for_filled_scene(window), "");

    harness::request_close(display(), window);
    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(std::regex_match(run.process().standard_output(), version_line))
        << "standard output: " << run.process().standard_output();
    EXPECT_EQ(run.process().standard_error(), "");
}

// Command-line arguments change nothing.
INSTANTIATE_TEST_SUITE_P(Arguments, ProgramTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--fullscreen", "-w", "800", "x"}),
                         [](const auto &info) { return info.param.empty() ? "None" : "Ignored"; });

TEST_F(ProgramTest, ResizedWindowKeepsTheViewportAtTheLowerLeftCorner)
{
    harness::ProgramUnderTest run(server, program);
    const harness::XWindow window = harness::wait_for_window(display());
    ASSERT_NE(window, 0u);
    ASSERT_EQ(wait_for_filled_scene(window), "");

    harness::resize_window(display(), window, 800, 600);
    const auto resized = harness::wait_for_picture(display(), window, [](const harness::Picture &picture) {
        if (picture.width != 800 || picture.height != 600)
            return "the window is " + std::to_string(picture.width) + " x " + std::to_string(picture.height);
        return harness::filled_scene_differences(picture);
    });
    EXPECT_EQ(resized.differences, "");
    EXPECT_TRUE(run.process().running());
}

struct StartFailure {
    const char *name;
    bool display;                       // whether DISPLAY points at a server
    std::vector<std::string> xvfb_args; // for that server
    EnvironmentChanges environment;
    const char *standard_error; // a regular expression for all of it
};

std::ostream &operator<<(std::ostream &out, const StartFailure &f) { return out << f.name; }

class StartFailureTest : public ::testing::TestWithParam<StartFailure> {};

TEST_P(StartFailureTest, ExitsWithMinusOneAndWritesNothing)
{
    const StartFailure &failure = GetParam();
    XServer server(failure.xvfb_args);
    EnvironmentChanges environment = failure.environment;
    if (!failure.display)
        environment["DISPLAY"] = std::nullopt;
    harness::ProgramUnderTest run(server, program, environment);

    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 255);
    EXPECT_EQ(run.process().standard_output(), "");
    const std::string error = run.process().standard_error();
    EXPECT_TRUE(std::regex_match(error, std::regex(failure.standard_error))) << "standard error: " << error;
}

INSTANTIATE_TEST_SUITE_P(
    Start, StartFailureTest,
    ::testing::Values(StartFailure{"NoDisplay", false, {}, {}, ""},
                      StartFailure{"DisplayWithoutGlx", true, {"-extension", "GLX"}, {}, ""},
                      StartFailure{"OpenGL21Context",
                                   true,
                                   {},
                                   {{"MESA_GL_VERSION_OVERRIDE", "2.1"}},
                                   R"(triangle_rendering: cannot run on this OpenGL context \(version 2\.1 [^\n]*\): )"
                                   R"(missing glGenVertexArrays, glBindVertexArray, glDeleteVertexArrays\r?\n)"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProgramTest, ContextWithoutGlsl330ReportsBothStagesAndTheLinkThenRuns)
{
    harness::ProgramUnderTest run(server, program,
                                  {{"MESA_GL_VERSION_OVERRIDE", "3.0"},
                                   {"MESA_GLSL_VERSION_OVERRIDE", "130"},
                                   {"MESA_SHADER_CACHE_DISABLE", "true"}});
    const harness::XWindow window = harness::wait_for_window(display());
    ASSERT_NE(window, 0u) << run.process().standard_error();

    // The loop runs: the window is cleared to teal, and the program goes on until closed.
    const auto cleared = harness::wait_for_picture(display(), window, [](const harness::Picture &picture) {
        return harness::is_teal(picture.at(0, 0)) && harness::is_teal(picture.at(639, 479))
                   ? ""
                   : "the corners are not teal";
    });
    EXPECT_EQ(cleared.differences, "");
    EXPECT_TRUE(run.process().running());
    harness::request_close(display(), window);
    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 0);

    // Each report: the message, the driver's log, one more newline (CRLF on Windows).
    const std::regex reports(R"([0-9]+\.[0-9]+[^\n]*\n)"
                             R"(ERROR::SHADER::VERTEX::COMPILATION_FAILED\r?\n[^\r\n][\s\S]*\n)"
                             R"(ERROR::SHADER::FRAGMENT::COMPILATION_FAILED\r?\n[^\r\n][\s\S]*\n)"
                             R"(ERROR::SHADER::PROGRAM::LINKING_FAILED\r?\n[^\r\n][\s\S]*\n)");
    const std::string output = run.process().standard_output();
    EXPECT_TRUE(std::regex_match(output, reports)) << "standard output:\n" << output;
    EXPECT_EQ(run.process().standard_error(), "");
}

} // namespace
