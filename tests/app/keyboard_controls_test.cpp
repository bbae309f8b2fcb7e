// SPDX-License-Identifier: MIT
// The keyboard handler, called as GLFW calls it, on a real (hidden) window.
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include "app/keyboard_controls.h"
#include "support/hidden_window.h"

namespace {

// Each row holds a starting wireframe state, one key event and the state expected afterwards, and
// a single parameterised test feeds them all to key_callback. The wireframe flag is a global and
// the window is shared, so both are reset before each row, and the test body then sets the row's
// own starting mode.
struct KeyCase {
    const char *name;
    int key;
    int action;
    int mods;
    bool wireframe_before;
    bool wireframe_after;
    bool closes;
};

// GoogleTest prints a parameter through this operator, so a failure shows the row's name instead
// of its raw bytes.
std::ostream &operator<<(std::ostream &out, const KeyCase &c) { return out << c.name; }

constexpr int shift = GLFW_MOD_SHIFT;
constexpr int all_mods =
    GLFW_MOD_SHIFT | GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER | GLFW_MOD_CAPS_LOCK | GLFW_MOD_NUM_LOCK;

// Rows that expect no change start from true in some cases and false in others, so a handler that
// wrongly sets or clears the flag is caught. Names become part of the test names, so they must be
// unique and free of spaces and punctuation.
const KeyCase key_cases[] = {
    {"EscapePressCloses", GLFW_KEY_ESCAPE, GLFW_PRESS, 0, false, false, true},
    {"EscapePressWithModifiersCloses", GLFW_KEY_ESCAPE, GLFW_PRESS, all_mods, true, true, true},
    {"EscapeReleaseDoesNothing", GLFW_KEY_ESCAPE, GLFW_RELEASE, 0, true, true, false},
    {"EscapeRepeatDoesNothing", GLFW_KEY_ESCAPE, GLFW_REPEAT, 0, false, false, false},
    {"PPressShowsWireframe", GLFW_KEY_P, GLFW_PRESS, 0, false, true, false},
    {"PPressWhileWireframeKeepsIt", GLFW_KEY_P, GLFW_PRESS, 0, true, true, false},
    {"ShiftPPressShowsWireframe", GLFW_KEY_P, GLFW_PRESS, shift, false, true, false},
    {"PPressWithEveryModifierShowsWireframe", GLFW_KEY_P, GLFW_PRESS, all_mods, false, true, false},
    {"PReleaseEndsWireframe", GLFW_KEY_P, GLFW_RELEASE, 0, true, false, false},
    {"PReleaseWhenFilledStaysFilled", GLFW_KEY_P, GLFW_RELEASE, 0, false, false, false},
    {"ShiftPReleaseEndsWireframe", GLFW_KEY_P, GLFW_RELEASE, shift, true, false, false},
    {"PRepeatKeepsWireframe", GLFW_KEY_P, GLFW_REPEAT, 0, true, true, false},
    {"PRepeatKeepsFilled", GLFW_KEY_P, GLFW_REPEAT, 0, false, false, false},
    {"OtherLetterDoesNothing", GLFW_KEY_O, GLFW_PRESS, 0, false, false, false},
    {"OtherLetterReleaseDoesNothing", GLFW_KEY_Q, GLFW_RELEASE, 0, true, true, false},
    {"FunctionKeyDoesNothing", GLFW_KEY_F1, GLFW_PRESS, 0, false, false, false},
    {"KeypadKeyDoesNothing", GLFW_KEY_KP_0, GLFW_PRESS, 0, true, true, false},
    {"SpaceDoesNothing", GLFW_KEY_SPACE, GLFW_PRESS, 0, false, false, false},
    {"EnterDoesNothing", GLFW_KEY_ENTER, GLFW_PRESS, 0, false, false, false},
    {"UnknownKeyDoesNothing", GLFW_KEY_UNKNOWN, GLFW_PRESS, 0, false, false, false},
};

// The handler needs a window only to set its close flag, so the rows a process runs share one, and
// each starts as the program does: filled, the close flag clear.
class KeyCallbackTest : public ::testing::TestWithParam<KeyCase> {
protected:
    static void SetUpTestSuite() { context = std::make_unique<harness::HiddenWindow>(); }
    // Destroys the window when the suite ends, not during static destruction after main returns.
    static void TearDownTestSuite() { context.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, and the body dereferences
        // context.
        ASSERT_NE(context, nullptr);
        wireframe_mode = false;
        // Without this, the close flag left by an Escape press would fail the later rows that
        // expect it clear.
        glfwSetWindowShouldClose(context->window(), GLFW_FALSE);
    }

    static inline std::unique_ptr<harness::HiddenWindow> context;
};

TEST_P(KeyCallbackTest, SetsWireframeAndCloseFlag)
{
    const KeyCase &c = GetParam();
    wireframe_mode = c.wireframe_before;
    // The handler ignores the scan code, so 0 serves for every row.
    key_callback(context->window(), c.key, 0, c.action, c.mods);
    EXPECT_EQ(wireframe_mode, c.wireframe_after);
    EXPECT_EQ(glfwWindowShouldClose(context->window()) == GLFW_TRUE, c.closes);
}

// The generator replaces the default numeric suffix, so a row can be filtered by name, for example
// EveryRow/KeyCallbackTest.SetsWireframeAndCloseFlag/EscapePressCloses.
INSTANTIATE_TEST_SUITE_P(EveryRow, KeyCallbackTest, ::testing::ValuesIn(key_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
