// SPDX-License-Identifier: MIT
// The program's OpenGL and GLX calls, recorded by apitrace through start-up, filled frames (also
// after a resize), wireframe frames (P held) and Escape, checked against the order the program
// must keep.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/gl_entry_points.h"
#include "harness/display.h"
#include "harness/program.h"
#include "harness/window.h"
#include "skips.h"

namespace {

// The clear colour's call, with floats written as apitrace writes them (0.2, 1).
std::string clear_colour_call()
{
    char call[128];
    std::snprintf(call, sizeof call, "glClearColor(red = %g, green = %g, blue = %g, alpha = %g)",
                  static_cast<double>(clear_colour[0]), static_cast<double>(clear_colour[1]),
                  static_cast<double>(clear_colour[2]), static_cast<double>(clear_colour[3]));
    return call;
}

// `$name` stands for an object name, bound where it first appears and the same ever after;
// `*` stands for anything.
const std::vector<std::string> start_up = {
    "glGetString(name = GL_VERSION) = *",
    "glCreateShader(type = GL_VERTEX_SHADER) = $vertex",
    R"(glShaderSource(shader = $vertex, count = 1, string = &"#version 330 core\nlayout (location = 0)*", length = NULL))",
    "glCompileShader(shader = $vertex)",
    "glGetShaderiv(shader = $vertex, pname = GL_COMPILE_STATUS, params = &1)",
    "glCreateShader(type = GL_FRAGMENT_SHADER) = $fragment",
    R"(glShaderSource(shader = $fragment, count = 1, string = &"#version 330 core\nout vec4 FragColor;*", length = NULL))",
    "glCompileShader(shader = $fragment)",
    "glGetShaderiv(shader = $fragment, pname = GL_COMPILE_STATUS, params = &1)",
    "glCreateProgram() = $program",
    "glAttachShader(program = $program, shader = $vertex)",
    "glAttachShader(program = $program, shader = $fragment)",
    "glLinkProgram(program = $program)",
    "glGetProgramiv(program = $program, pname = GL_LINK_STATUS, params = &1)",
    "glDeleteShader(shader = $vertex)",
    "glDeleteShader(shader = $fragment)",
    "glGenVertexArrays(n = 1, arrays = &$vao)",
    "glGenBuffers(n = 1, buffers = &$vbo)",
    "glGenBuffers(n = 1, buffers = &$ebo)",
    "glBindVertexArray(array = $vao)",
    "glBindBuffer(target = GL_ARRAY_BUFFER, buffer = $vbo)",
    "glBufferData(target = GL_ARRAY_BUFFER, size = 48, data = blob(48), usage = GL_STATIC_DRAW)",
    "glBindBuffer(target = GL_ELEMENT_ARRAY_BUFFER, buffer = $ebo)",
    "glBufferData(target = GL_ELEMENT_ARRAY_BUFFER, size = 24, data = blob(24), usage = GL_STATIC_DRAW)",
    "glVertexAttribPointer(index = 0, size = 3, type = GL_FLOAT, normalized = GL_FALSE, stride = 12, pointer = NULL)",
    "glEnableVertexAttribArray(index = 0)",
    "glBindBuffer(target = GL_ARRAY_BUFFER, buffer = 0)",
    "glBindVertexArray(array = 0)",
    clear_colour_call(),
};

std::vector<std::string> frame(const std::string &polygon_mode)
{
    return {
        "glPolygonMode(face = GL_FRONT_AND_BACK, mode = " + polygon_mode + ")",
        "glClear(mask = GL_COLOR_BUFFER_BIT)",
        "glUseProgram(program = $program)",
        "glBindVertexArray(array = $vao)",
        "glDrawElements(mode = GL_TRIANGLES, count = 6, type = GL_UNSIGNED_INT, indices = NULL)",
        "glXSwapBuffers(*)",
    };
}

const std::vector<std::string> shutdown = {
    "glDeleteVertexArrays(n = 1, arrays = &$vao)",
    "glDeleteBuffers(n = 1, buffers = &$vbo)",
    "glDeleteBuffers(n = 1, buffers = &$ebo)",
    "glDeleteProgram(program = $program)",
};

struct Call {
    std::string text; // as apitrace dumps it, without the call number
    bool fake;        // made up by the tracer to record state, not called by anyone
};

// The function's name: what comes before the arguments.
std::string name_of(const std::string &text) { return text.substr(0, text.find('(')); }
std::string name_of(const Call &call) { return name_of(call.text); }

// Matches calls against patterns, keeping the object names bound so far.
class SequenceMatcher {
public:
    bool matches(const std::string &pattern, const std::string &text)
    {
        std::string expression;
        std::vector<std::string> placeholders;
        for (size_t i = 0; i < pattern.size(); ++i) {
            const char c = pattern[i];
            if (c == '*') {
                expression += ".*";
            } else if (c == '$') {
                size_t end = i + 1;
                while (end < pattern.size() && std::isalnum(static_cast<unsigned char>(pattern[end])))
                    ++end;
                placeholders.push_back(pattern.substr(i + 1, end - i - 1));
                expression += "([0-9]+)";
                i = end - 1;
            } else {
                if (std::strchr(R"(\^$.|?+()[]{})", c))
                    expression += '\\';
                expression += c;
            }
        }
        std::smatch match;
        if (!std::regex_match(text, match, std::regex(expression)))
            return false;
        for (size_t i = 0; i < placeholders.size(); ++i) {
            const auto [bound, inserted] = names_.emplace(placeholders[i], match[i + 1].str());
            if (!inserted && bound->second != match[i + 1].str())
                return false;
        }
        return true;
    }

private:
    std::map<std::string, std::string> names_;
};

// apitrace's dump of the trace: one call a line, blank lines between frames, comments with //.
std::vector<Call> parse_dump(const std::string &dump)
{
    std::vector<Call> calls;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line.rfind("//", 0) == 0)
            continue;
        const std::string fake_mark = " // fake";
        const bool fake = line.size() > fake_mark.size() &&
                          line.compare(line.size() - fake_mark.size(), fake_mark.size(), fake_mark) == 0;
        if (fake)
            line.resize(line.size() - fake_mark.size());
        calls.push_back({line, fake});
    }
    return calls;
}

// What GLFW and the loader ask for themselves, known by what it is wherever it falls: entry-point
// lookups, GLFW's context switches, the extension list and the context's description.
bool is_library_query(const Call &call)
{
    static const std::regex query(
        R"(glXGetProcAddress.*|glXMakeCurrent\(.*|glGetStringi\(name = GL_EXTENSIONS, .*|)"
        R"(glGetString\(name = GL_(EXTENSIONS|VENDOR|RENDERER|SHADING_LANGUAGE_VERSION)\) = .*|)"
        R"(glGetIntegerv\(pname = GL_(NUM_EXTENSIONS|MAJOR_VERSION|MINOR_VERSION|CONTEXT_[A-Z_]+|)"
        R"(RESET_NOTIFICATION_STRATEGY[A-Z_]*), .*)");
    return std::regex_match(call.text, query);
}

// The program's own calls, from its version query on: the last glGetString(GL_VERSION) before the
// first shader is created. Before it: GLFW creating the window and the loader loading, in
// whatever order they choose. Not the program's either: the libraries' queries, and the
// tracer's fakes.
std::vector<std::string> program_calls(const std::vector<Call> &calls)
{
    std::optional<size_t> version_query;
    for (size_t i = 0; i < calls.size() && name_of(calls[i]) != "glCreateShader"; ++i) {
        if (calls[i].text.rfind("glGetString(name = GL_VERSION)", 0) == 0)
            version_query = i;
    }
    if (!version_query)
        return {};

    std::vector<std::string> own;
    for (size_t i = *version_query; i < calls.size(); ++i) {
        if (!calls[i].fake && !is_library_query(calls[i]))
            own.push_back(calls[i].text);
    }
    return own;
}

// A display the calls are traced on.
struct TracedDisplay {
    const char *name;
    harness::DisplayOptions options;
};

std::ostream &operator<<(std::ostream &out, const TracedDisplay &d) { return out << d.name; }

class GlCallSequence : public ::testing::TestWithParam<TracedDisplay> {};

TEST_P(GlCallSequence, StartUpFramesAndShutdownAreExactlyTheProgramsCalls)
{
    const auto display = harness::make_display(GetParam().options);
    if (GetParam().options.desktop_dpi)
        SKIP_IF_LACKING("the case needs a desktop DPI", display->lacks(harness::Capability::desktop_dpi));
    harness::TempDir files;
    const std::string trace = files.path() + "/program.trace";
    {
        // apitrace preloads its wrapper ahead of any sanitizer runtime, and is itself not
        // instrumented: neither is worth a report here.
        harness::ProgramUnderTest run(
            *display, {harness::built_file(TRIANGLE_RENDERING_PATH), {APITRACE_PATH, "trace", "--output", trace}},
            {{"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}});
        const harness::WindowId window = display->wait_for_window(window_title);
        ASSERT_NE(window, 0u) << run.process().standard_error();
        display->focus_window(window);
        ASSERT_EQ(harness::wait_for_scene(*display, window, harness::Scene::filled).differences, "");
        // A resize at the same scale leaves the viewport alone.
        display->resize_window(window, 800, 600);
        ASSERT_EQ(harness::wait_for_picture(*display, window,
                                            [](const harness::Picture &picture) {
                                                return picture.width == 800 ? harness::filled_scene_differences(picture)
                                                                            : std::string("not resized yet");
                                            })
                      .differences,
                  "");
        display->press_key(GLFW_KEY_P);
        ASSERT_EQ(harness::wait_for_scene(*display, window, harness::Scene::wireframe).differences, "");
        display->press_key(GLFW_KEY_ESCAPE);
        const auto status = run.process().wait_for_exit();
        ASSERT_TRUE(status && status->exited && status->code == 0) << harness::describe(status);
    }

    harness::Process dump(APITRACE_PATH, {"dump", "--verbose", "--multiline=false", "--call-nos=no", trace}, {});
    ASSERT_TRUE(dump.wait_for_exit(std::chrono::seconds(60)));
    const std::vector<Call> calls = parse_dump(dump.standard_output());
    ASSERT_FALSE(calls.empty()) << dump.standard_error();

    // Nowhere, from anyone: no error query, no viewport (also where GLFW's content scale is 2), no
    // swap interval.
    for (const Call &call : calls) {
        const std::string name = name_of(call);
        EXPECT_NE(name, "glGetError");
        EXPECT_TRUE(name != "glViewport" || call.fake) << call.text;
        EXPECT_EQ(name.find("SwapInterval"), std::string::npos) << call.text;
    }

    // GLFW 3.4 opens libGLX.so.0, which apitrace does not wrap, so none of GLFW's own GLX calls
    // is traced: nothing marks where a frame is swapped.
    if (std::none_of(calls.begin(), calls.end(), [](const Call &call) { return name_of(call) == "glXSwapBuffers"; }))
        GTEST_SKIP()
            << "the trace holds no glXSwapBuffers: this GLFW makes its GLX calls where apitrace cannot see them";

    const std::vector<std::string> own = program_calls(calls);
    ASSERT_FALSE(own.empty()) << "no glGetString(GL_VERSION) before the first glCreateShader";

    // The program checks at start-up that it has each entry point it calls; a call missing from
    // that list would crash on a context without it.
#define ENTRY_POINT_NAME(name) #name,
    const std::set<std::string> checked = {FOR_EACH_USED_GL_ENTRY_POINT(ENTRY_POINT_NAME)};
#undef ENTRY_POINT_NAME
    for (const std::string &call : own) {
        const std::string name = name_of(call);
        EXPECT_TRUE(name.rfind("glX", 0) == 0 || checked.count(name)) << name << " is not checked at start-up";
    }
    SequenceMatcher matcher;
    size_t next = 0;
    const auto expect_sequence = [&](const std::vector<std::string> &patterns, const char *part) {
        for (const std::string &pattern : patterns) {
            if (next >= own.size() || !matcher.matches(pattern, own[next])) {
                ADD_FAILURE() << part << ": expected " << pattern << "\n  got "
                              << (next < own.size() ? own[next] : "the end of the trace");
                return false;
            }
            ++next;
        }
        return true;
    };

    ASSERT_TRUE(expect_sequence(start_up, "start-up"));
    std::string modes; // F for each filled frame, L for each wireframe frame
    while (next < own.size() && own[next].rfind("glPolygonMode(", 0) == 0) {
        const bool filled = own[next].find("GL_FILL") != std::string::npos;
        ASSERT_TRUE(expect_sequence(frame(filled ? "GL_FILL" : "GL_LINE"), "frame"));
        modes += filled ? 'F' : 'L';
    }
    EXPECT_TRUE(std::regex_match(modes, std::regex("F+L+")))
        << "frames: filled until P was pressed, then wireframe until Escape; got " << modes;
    ASSERT_TRUE(expect_sequence(shutdown, "shutdown"));

    // What follows is GLFW's termination: window-system calls only.
    for (; next < own.size(); ++next)
        EXPECT_EQ(own[next].rfind("glX", 0), 0u) << "after shutdown: " << own[next];
}

// At twice the usual DPI the window keeps one pixel a screen coordinate: no viewport call either.
INSTANTIATE_TEST_SUITE_P(Dpi, GlCallSequence,
                         ::testing::Values(TracedDisplay{"PlainDisplay", {}},
                                           TracedDisplay{"DesktopDpi192", {false, 1, 1, 192}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
