// SPDX-License-Identifier: MIT
// The keyboard controls of the real executable: keys sent through the X server, the picture read
// back from the window, and GLFW's own events watched by the preloaded probe. A program started
// through a launcher (the Windows build under Wine) has GLFW linked in, out of the probe's reach:
// there the tests wait on the picture alone, and those that need the probe fail.
#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "harness/probe_log.h"
#include "harness/x_harness.h"

namespace {

using harness::ProbeEvent;
using harness::Scene;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = harness::wait_for_window(display());
        ASSERT_NE(window, 0u) << run.process().standard_error();
        harness::focus_window(display(), window);
        ASSERT_EQ(wait_for_scene(Scene::filled), "");
    }

    Display *display() const { return server.connection(); }
    std::vector<ProbeEvent> log() const
    {
        if (!probed)
            throw std::logic_error("this test needs the probe, which cannot watch a launched program");
        return harness::read_probe_log(log_path);
    }

    size_t key_events_so_far() const
    {
        const auto events = log();
        return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                                 [](const ProbeEvent &e) { return e.kind == ProbeEvent::Kind::key; }));
    }

    // Waits until GLFW has delivered (key, action) as its key event number `from` or later and the
    // program has drawn two frames since, so that the picture shows the outcome.
    bool wait_for_delivery(size_t from, int key, int action)
    {
        return harness::wait_until([&] {
            size_t key_events = 0;
            int swaps_since = -1;
            for (const ProbeEvent &event : log()) {
                if (event.kind == ProbeEvent::Kind::key && key_events++ >= from && event.key == key &&
                    event.action == action)
                    swaps_since = 0;
                else if (event.kind == ProbeEvent::Kind::swap && swaps_since >= 0)
                    ++swaps_since;
            }
            return swaps_since >= 2;
        });
    }

    std::string wait_for_scene(Scene scene) { return harness::wait_for_scene(display(), window, scene).differences; }

    // The program ended with status 0, and drew no frame after GLFW delivered the Escape press
    // (seen only through the probe).
    void expect_ended_by_escape()
    {
        const auto status = run.process().wait_for_exit();
        ASSERT_TRUE(status && status->exited) << harness::describe(status);
        EXPECT_EQ(status->code, 0);
        if (!probed)
            return;
        const auto events = log();
        const auto escape = std::find_if(events.begin(), events.end(), [](const ProbeEvent &e) {
            return e.kind == ProbeEvent::Kind::key && e.key == GLFW_KEY_ESCAPE && e.action == GLFW_PRESS;
        });
        ASSERT_NE(escape, events.end());
        EXPECT_EQ(
            std::count_if(escape, events.end(), [](const ProbeEvent &e) { return e.kind == ProbeEvent::Kind::swap; }),
            0)
            << "frames drawn after Escape";
    }

    harness::XServer server;
    harness::TempDir files;
    const std::string log_path = files.path() + "/probe.log";
    const harness::ProgramCommand program = harness::program_command(TRIANGLE_RENDERING_PATH);
    const bool probed = program.launcher.empty();
    harness::ProgramUnderTest run{server, program,
                                  probed ? harness::probe_environment(GLFW_PROBE_PATH, log_path)
                                         : harness::EnvironmentChanges{}};
    harness::XWindow window = 0;
};

TEST_F(KeyboardTest, HoldingPShowsBothTrianglesOutlinedAndReleasingItFillsTheRectangleAgain)
{
    harness::press_key(display(), XK_p);
    EXPECT_EQ(wait_for_scene(Scene::wireframe), "");
    harness::release_key(display(), XK_p);
    EXPECT_EQ(wait_for_scene(Scene::filled), "");
}

TEST_F(KeyboardTest, KeyRepeatWhileHoldingPKeepsTheWireframe)
{
    harness::press_key(display(), XK_p);
    ASSERT_TRUE(harness::wait_until([&] {
        const auto events = log();
        return std::count_if(events.begin(), events.end(), [](const ProbeEvent &e) {
                   return e.kind == ProbeEvent::Kind::key && e.key == GLFW_KEY_P && e.action == GLFW_REPEAT;
               }) >= 3;
    })) << "the server sent no key repeat";
    ASSERT_TRUE(wait_for_delivery(0, GLFW_KEY_P, GLFW_REPEAT));
    EXPECT_EQ(wait_for_scene(Scene::wireframe), "");
    harness::release_key(display(), XK_p);
    EXPECT_EQ(wait_for_scene(Scene::filled), "");
}

TEST_F(KeyboardTest, FocusMovingAwayWhileHoldingPFillsTheRectangleAgain)
{
    harness::press_key(display(), XK_p);
    ASSERT_EQ(wait_for_scene(Scene::wireframe), "");
    harness::focus_window(display(), harness::create_window(display(), 100, 100));
    EXPECT_EQ(wait_for_scene(Scene::filled), "");
    harness::release_key(display(), XK_p);
    EXPECT_TRUE(run.process().running());
}

TEST_F(KeyboardTest, EscapeEndsTheProgramWithStatusZeroAndNoFurtherFrame)
{
    // Held, never released: the press alone ends the program.
    harness::press_key(display(), XK_Escape);
    expect_ended_by_escape();
}

struct KeySequence {
    const char *name;
    std::vector<std::pair<unsigned long, bool>> events; // X key symbol, pressed
    int last_glfw_key;                                  // GLFW's token for the last event's key
    Scene expected;
};

std::ostream &operator<<(std::ostream &out, const KeySequence &s) { return out << s.name; }

class KeySequenceTest : public KeyboardTest, public ::testing::WithParamInterface<KeySequence> {};

TEST_P(KeySequenceTest, LeavesTheExpectedPicture)
{
    const KeySequence &sequence = GetParam();
    const size_t from = probed ? key_events_so_far() : 0;
    for (const auto &[keysym, pressed] : sequence.events)
        pressed ? harness::press_key(display(), keysym) : harness::release_key(display(), keysym);
    if (probed) {
        ASSERT_TRUE(
            wait_for_delivery(from, sequence.last_glfw_key, sequence.events.back().second ? GLFW_PRESS : GLFW_RELEASE));
    }
    EXPECT_EQ(wait_for_scene(sequence.expected), "");
    EXPECT_TRUE(run.process().running());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequenceTest,
    ::testing::Values(KeySequence{"PPressedAndReleasedTwice",
                                  {{XK_p, true}, {XK_p, false}, {XK_p, true}, {XK_p, false}},
                                  GLFW_KEY_P,
                                  Scene::filled},
                      KeySequence{"ShiftPHeld", {{XK_Shift_L, true}, {XK_p, true}}, GLFW_KEY_P, Scene::wireframe},
                      KeySequence{"ShiftPReleased",
                                  {{XK_Shift_L, true}, {XK_p, true}, {XK_p, false}, {XK_Shift_L, false}},
                                  GLFW_KEY_LEFT_SHIFT,
                                  Scene::filled},
                      KeySequence{"OtherKeys",
                                  {{XK_a, true},
                                   {XK_a, false},
                                   {XK_o, true},
                                   {XK_o, false},
                                   {XK_F1, true},
                                   {XK_F1, false},
                                   {XK_F12, true},
                                   {XK_F12, false},
                                   {XK_KP_0, true},
                                   {XK_KP_0, false},
                                   {XK_KP_Enter, true},
                                   {XK_KP_Enter, false},
                                   {XK_Return, true},
                                   {XK_Return, false},
                                   {XK_space, true},
                                   {XK_space, false}},
                                  GLFW_KEY_SPACE,
                                  Scene::filled},
                      KeySequence{"OtherKeysWhileHoldingP",
                                  {{XK_p, true},
                                   {XK_a, true},
                                   {XK_a, false},
                                   {XK_F5, true},
                                   {XK_F5, false},
                                   {XK_KP_5, true},
                                   {XK_KP_5, false},
                                   {XK_space, true},
                                   {XK_space, false}},
                                  GLFW_KEY_SPACE,
                                  Scene::wireframe}),
    [](const auto &info) { return std::string(info.param.name); });

class EscapeWithPTest : public KeyboardTest, public ::testing::WithParamInterface<std::vector<unsigned long>> {};

TEST_P(EscapeWithPTest, InTheSamePollEndTheProgram)
{
    harness::press_keys_together(display(), GetParam());
    expect_ended_by_escape();

    // Both presses arrived in the poll that ended the loop.
    const auto events = log();
    const auto last_poll = std::find_if(events.rbegin(), events.rend(),
                                        [](const ProbeEvent &e) { return e.kind == ProbeEvent::Kind::poll_begin; });
    std::set<int> pressed;
    for (auto event = last_poll.base(); event != events.end(); ++event)
        if (event->kind == ProbeEvent::Kind::key && event->action == GLFW_PRESS)
            pressed.insert(event->key);
    EXPECT_EQ(pressed, (std::set<int>{GLFW_KEY_P, GLFW_KEY_ESCAPE}));
}

INSTANTIATE_TEST_SUITE_P(Order, EscapeWithPTest,
                         ::testing::Values(std::vector<unsigned long>{XK_p, XK_Escape},
                                           std::vector<unsigned long>{XK_Escape, XK_p}),
                         [](const auto &info) { return info.param.front() == XK_p ? "PFirst" : "EscapeFirst"; });

TEST_F(KeyboardTest, StormOfKeysResizesAndFocusChangesLeavesItRunningAndRight)
{
    const auto [first_keycode, last_keycode] = harness::keycode_range(display());
    const int escape = harness::keycode_of(display(), XK_Escape);
    const harness::XWindow other = harness::create_window(display(), 100, 100);

    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> keycodes(first_keycode, last_keycode);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> sizes(100, 1000);
    std::set<int> held;
    for (int event = 0; event < 5000; ++event) {
        const int roll = percent(random);
        if (roll == 0) {
            harness::resize_window(display(), window, sizes(random), sizes(random));
        } else if (roll == 1) {
            harness::focus_window(display(), percent(random) < 50 ? other : window);
        } else {
            const int keycode = keycodes(random);
            if (keycode == escape)
                continue;
            const bool press = !held.count(keycode) || percent(random) < 20; // some auto-repeat-like presses
            harness::send_keycode(display(), keycode, press);
            press ? (void)held.insert(keycode) : (void)held.erase(keycode);
        }
    }
    for (const int keycode : held)
        harness::send_keycode(display(), keycode, false);
    harness::resize_window(display(), window, 640, 480);
    harness::focus_window(display(), window);
    ASSERT_TRUE(run.process().running());

    // What the last P event implies, once everything sent has been handled.
    const size_t from = key_events_so_far();
    harness::press_key(display(), XK_p);
    ASSERT_TRUE(wait_for_delivery(from, GLFW_KEY_P, GLFW_PRESS));
    EXPECT_EQ(wait_for_scene(Scene::wireframe), "");
    harness::release_key(display(), XK_p);
    ASSERT_TRUE(wait_for_delivery(from, GLFW_KEY_P, GLFW_RELEASE));
    EXPECT_EQ(wait_for_scene(Scene::filled), "");

    harness::press_key(display(), XK_Escape);
    expect_ended_by_escape();
}

} // namespace
