// SPDX-License-Identifier: MIT
// The kwin_fake_input tool, with the click only kwin's has.
#include "harness/kwin_input.h"

#include <sstream>

#include "harness/build_tree.h"

namespace harness {

KwinFakeInput::KwinFakeInput(const EnvironmentChanges &compositor_environment)
    : InputTool(built_file(KWIN_FAKE_INPUT_PATH), "kwin's fake input", compositor_environment)
{
}

void KwinFakeInput::click(double x, double y)
{
    std::ostringstream command;
    command << "click " << x << " " << y;
    send(command.str());
}

} // namespace harness
