// SPDX-License-Identifier: MIT
// The keyboard controls of the real executable: keys sent through the display server, the picture
// read back from the window, and GLFW's own events watched by the preloaded probe. A program
// started through a launcher (the Windows build under Wine) has GLFW linked in, out of the probe's
// reach: there the tests that need the probe skip.
#include <algorithm>
#include <optional>
#include <random>
#include <set>

#include <gtest/gtest.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "harness/display.h"
#include "harness/probe_log.h"
#include "harness/program.h"
#include "harness/window.h"
#include "skips.h"

namespace {

using harness::Key;
using harness::ProbeEvent;
using harness::Scene;

const harness::ProgramCommand program = harness::program_command(TRIANGLE_RENDERING_PATH);

// The program started, its window focused and its first picture drawn.
class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing is preloaded where the probe cannot watch.
        run.emplace(*display, program,
                    harness::probe_cannot_watch(program) ? harness::EnvironmentChanges{}
                                                         : harness::probe_environment(GLFW_PROBE_PATH, log_path));
        window = display->wait_for_window(window_title);
        ASSERT_NE(window, 0u) << run->process().standard_error();
        display->focus_window(window);
        ASSERT_EQ(wait_for_scene(Scene::filled), "");
    }

    // What the probe logged; the tests that read it skip where it cannot watch (ProbedKeyboardTest).
    std::vector<ProbeEvent> log() const { return harness::read_probe_log(log_path); }

    size_t key_events_so_far() const
    {
        const auto events = log();
        return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                                 [](const ProbeEvent &e) { return e.kind == ProbeEvent::Kind::key; }));
    }

    // Waits until GLFW has delivered (key, action) as its key event number `from` or later and the
    // program has drawn two frames since the first such delivery, so that the picture shows the
    // outcome. (Counted from the first: GNOME repeats a held key every 30 ms, less than two frames
    // apart.)
    bool wait_for_delivery(size_t from, int key, int action)
    {
        return harness::wait_until([&] {
            size_t key_events = 0;
            int swaps_since = -1;
            for (const ProbeEvent &event : log()) {
                if (event.kind == ProbeEvent::Kind::key && key_events++ >= from && event.key == key &&
                    event.action == action && swaps_since < 0)
                    swaps_since = 0;
                else if (event.kind == ProbeEvent::Kind::swap && swaps_since >= 0)
                    ++swaps_since;
            }
            return swaps_since >= 2;
        });
    }

    std::string wait_for_scene(Scene scene) { return harness::wait_for_scene(*display, window, scene).differences; }

    // The program ended with status 0, and drew no frame after GLFW delivered the Escape press.
    void expect_ended_by_escape()
    {
        const auto status = run->process().wait_for_exit();
        ASSERT_TRUE(status && status->exited) << harness::describe(status);
        EXPECT_EQ(status->code, 0);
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

    const std::unique_ptr<harness::Display> display = harness::make_display();
    harness::TempDir files;
    const std::string log_path = files.path() + "/probe.log";
    std::optional<harness::ProgramUnderTest> run;
    harness::WindowId window = 0;
};

// For the tests that need the probe's log: they skip, before the program starts, where the probe
// cannot watch.
class ProbedKeyboardTest : public KeyboardTest {
protected:
    void SetUp() override
    {
        SKIP_IF_LACKING("the test reads GLFW's key events and swaps from the probe's log",
                        harness::probe_cannot_watch(program));
        KeyboardTest::SetUp();
    }
};

TEST_F(KeyboardTest, HoldingPShowsBothTrianglesOutlinedAndReleasingItFillsTheRectangleAgain)
{
    display->press_key(GLFW_KEY_P);
    EXPECT_EQ(wait_for_scene(Scene::wireframe), "");
    display->release_key(GLFW_KEY_P);
    EXPECT_EQ(wait_for_scene(Scene::filled), "");
}

// Repeats leave the picture as the first press made it: only the probe sees them arrive.
TEST_F(ProbedKeyboardTest, KeyRepeatWhileHoldingPKeepsTheWireframe)
{
    display->press_key(GLFW_KEY_P);
    ASSERT_TRUE(harness::wait_until([&] {
        const auto events = log();
        return std::count_if(events.begin(), events.end(), [](const ProbeEvent &e) {
                   return e.kind == ProbeEvent::Kind::key && e.key == GLFW_KEY_P && e.action == GLFW_REPEAT;
               }) >= 3;
    })) << "the server sent no key repeat";
    ASSERT_TRUE(wait_for_delivery(0, GLFW_KEY_P, GLFW_REPEAT));
    EXPECT_EQ(wait_for_scene(Scene::wireframe), "");
    display->release_key(GLFW_KEY_P);
    EXPECT_EQ(wait_for_scene(Scene::filled), "");
}

TEST_F(KeyboardTest, FocusMovingAwayWhileHoldingPFillsTheRectangleAgain)
{
    display->press_key(GLFW_KEY_P);
    ASSERT_EQ(wait_for_scene(Scene::wireframe), "");
    display->focus_away();
    EXPECT_EQ(wait_for_scene(Scene::filled), "");
    display->release_key(GLFW_KEY_P);
    EXPECT_TRUE(run->process().running());
}

// The frames drawn after Escape are seen only through the probe.
TEST_F(ProbedKeyboardTest, EscapeEndsTheProgramWithStatusZeroAndNoFurtherFrame)
{
    // Held, never released: the press alone ends the program.
    display->press_key(GLFW_KEY_ESCAPE);
    expect_ended_by_escape();
}

struct KeyEvent {
    Key key;
    bool pressed;
};

struct KeySequence {
    const char *name;
    std::vector<KeyEvent> events;
    Scene expected;
};

std::ostream &operator<<(std::ostream &out, const KeySequence &s) { return out << s.name; }

class KeySequenceTest : public KeyboardTest, public ::testing::WithParamInterface<KeySequence> {
protected:
    void SetUp() override
    {
        // A last P press shows in the picture; after any other last event, only the probe shows
        // that every key has been handled.
        if (!picture_shows_the_last())
            SKIP_IF_LACKING("the last event leaves the picture as it was, so only the probe's log shows "
                            "that the keys have been handled",
                            harness::probe_cannot_watch(program));
        KeyboardTest::SetUp();
    }

    static bool picture_shows_the_last()
    {
        const KeyEvent last = GetParam().events.back();
        return last.key == GLFW_KEY_P && last.pressed;
    }
};

TEST_P(KeySequenceTest, LeavesTheExpectedPicture)
{
    const KeySequence &sequence = GetParam();
    const KeyEvent last = sequence.events.back();
    const size_t from = picture_shows_the_last() ? 0 : key_events_so_far();
    for (const auto &[key, pressed] : sequence.events)
        pressed ? display->press_key(key) : display->release_key(key);
    if (!picture_shows_the_last()) {
        ASSERT_TRUE(wait_for_delivery(from, last.key, last.pressed ? GLFW_PRESS : GLFW_RELEASE));
    }
    EXPECT_EQ(wait_for_scene(sequence.expected), "");
    EXPECT_TRUE(run->process().running());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequenceTest,
    ::testing::Values(
        KeySequence{"PPressedAndReleasedTwice",
                    {{GLFW_KEY_P, true}, {GLFW_KEY_P, false}, {GLFW_KEY_P, true}, {GLFW_KEY_P, false}},
                    Scene::filled},
        KeySequence{"ShiftPHeld", {{GLFW_KEY_LEFT_SHIFT, true}, {GLFW_KEY_P, true}}, Scene::wireframe},
        KeySequence{
            "ShiftPReleased",
            {{GLFW_KEY_LEFT_SHIFT, true}, {GLFW_KEY_P, true}, {GLFW_KEY_P, false}, {GLFW_KEY_LEFT_SHIFT, false}},
            Scene::filled},
        KeySequence{"OtherKeys",
                    {{GLFW_KEY_A, true},
                     {GLFW_KEY_A, false},
                     {GLFW_KEY_O, true},
                     {GLFW_KEY_O, false},
                     {GLFW_KEY_F1, true},
                     {GLFW_KEY_F1, false},
                     {GLFW_KEY_F12, true},
                     {GLFW_KEY_F12, false},
                     {GLFW_KEY_KP_0, true},
                     {GLFW_KEY_KP_0, false},
                     {GLFW_KEY_KP_ENTER, true},
                     {GLFW_KEY_KP_ENTER, false},
                     {GLFW_KEY_ENTER, true},
                     {GLFW_KEY_ENTER, false},
                     {GLFW_KEY_SPACE, true},
                     {GLFW_KEY_SPACE, false}},
                    Scene::filled},
        KeySequence{"OtherKeysWhileHoldingP",
                    {{GLFW_KEY_P, true},
                     {GLFW_KEY_A, true},
                     {GLFW_KEY_A, false},
                     {GLFW_KEY_F5, true},
                     {GLFW_KEY_F5, false},
                     {GLFW_KEY_KP_5, true},
                     {GLFW_KEY_KP_5, false},
                     {GLFW_KEY_SPACE, true},
                     {GLFW_KEY_SPACE, false}},
                    Scene::wireframe}),
    [](const auto &info) { return std::string(info.param.name); });

class EscapeWithPTest : public ProbedKeyboardTest, public ::testing::WithParamInterface<std::vector<Key>> {};

TEST_P(EscapeWithPTest, InTheSamePollEndTheProgram)
{
    display->press_keys_together(GetParam());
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
                         ::testing::Values(std::vector<Key>{GLFW_KEY_P, GLFW_KEY_ESCAPE},
                                           std::vector<Key>{GLFW_KEY_ESCAPE, GLFW_KEY_P}),
                         [](const auto &info) { return info.param.front() == GLFW_KEY_P ? "PFirst" : "EscapeFirst"; });

// Whether everything sent has been handled is seen only through the probe.
TEST_F(ProbedKeyboardTest, StormOfKeysResizesAndFocusChangesLeavesItRunningAndRight)
{
    const std::vector<int> raw_keys = display->raw_keys();
    const int escape = display->raw_key(GLFW_KEY_ESCAPE);

    std::mt19937 random(20261222);
    std::uniform_int_distribution<size_t> any_key(0, raw_keys.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> sizes(100, 1000);
    std::set<int> held;
    for (int event = 0; event < 5000; ++event) {
        const int roll = percent(random);
        if (roll == 0) {
            display->resize_window(window, sizes(random), sizes(random));
        } else if (roll == 1) {
            percent(random) < 50 ? display->focus_away() : display->focus_window(window);
        } else {
            const int key = raw_keys[any_key(random)];
            if (key == escape)
                continue;
            const bool press = !held.count(key) || percent(random) < 20; // some auto-repeat-like presses
            display->send_raw_key(key, press);
            press ? (void)held.insert(key) : (void)held.erase(key);
        }
    }
    for (const int key : held)
        display->send_raw_key(key, false);
    display->resize_window(window, window_width, window_height);
    display->focus_window(window);
    ASSERT_TRUE(run->process().running());

    // What the last P event implies, once everything sent has been handled.
    const size_t from = key_events_so_far();
    display->press_key(GLFW_KEY_P);
    ASSERT_TRUE(wait_for_delivery(from, GLFW_KEY_P, GLFW_PRESS));
    EXPECT_EQ(wait_for_scene(Scene::wireframe), "");
    display->release_key(GLFW_KEY_P);
    ASSERT_TRUE(wait_for_delivery(from, GLFW_KEY_P, GLFW_RELEASE));
    EXPECT_EQ(wait_for_scene(Scene::filled), "");

    display->press_key(GLFW_KEY_ESCAPE);
    expect_ended_by_escape();
}

// Keys pressed as the window appears, before the first frame is drawn, are not lost: the key
// handler is in place before the loop first polls.
TEST(EarlyKeysTest, EscapeSentTheMomentTheWindowIsMappedEndsTheProgramWithStatusZero)
{
    const auto display = harness::make_display();
    harness::ProgramUnderTest run(*display, program);
    const harness::WindowId window = display->wait_for_window(window_title);
    ASSERT_NE(window, 0u) << run.process().standard_error();
    display->focus_window(window);
    display->press_key(GLFW_KEY_ESCAPE);

    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status) << " after Escape";
    EXPECT_EQ(status->code, 0);
}

} // namespace
