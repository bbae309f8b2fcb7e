// SPDX-License-Identifier: MIT
// Keys and clicks on kwin's seat: the kwin_fake_input tool (kwin's org_kde_kwin_fake_input), one
// for the whole test, sending keys by evdev code and clicks at a point of the layout.
#pragma once

#include "harness/input_tool.h"

namespace harness {

class KwinFakeInput : public InputTool {
public:
    // Waits until kwin has let the tool in.
    explicit KwinFakeInput(const EnvironmentChanges &compositor_environment);

    // The left button pressed and released at the point, in the layout's coordinates; returns
    // once kwin has handled it.
    void click(double x, double y);
};

} // namespace harness
