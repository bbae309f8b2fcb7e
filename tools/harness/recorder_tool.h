// SPDX-License-Identifier: MIT
// A frame recorder tool (tools/screencopy_recorder, tools/x11_recorder, tools/pipewire_recorder),
// started before the program and spoken to a line at a time: "ready" once it has the output's
// first frame; "write DIR X Y WIDTH HEIGHT" has it write every frame it kept so far, cut to that
// area of its frames, as DIR/N.rgb (8-bit RGB, the top row first), with DIR/frames listing each
// one's time in nanoseconds on the probe's clock, a line each, oldest first.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harness/compositor.h"
#include "harness/input_tool.h"

namespace harness {

// An area of a recorder's frames, in their pixels.
struct PixelArea {
    int x = 0, y = 0, width = 0, height = 0;
};

class RecorderTool final : public OutputRecorder {
public:
    // `area` says where a window's content area lies in the tool's frames; nothing when outside.
    RecorderTool(const std::string &path, const std::vector<std::string> &arguments, std::string name,
                 const EnvironmentChanges &environment,
                 std::function<std::optional<PixelArea>(const CompositorWindow &)> area);

    std::vector<RecordedFrame> frames(const CompositorWindow &window) override;

private:
    TempDir files_;
    LineTool tool_;
    std::function<std::optional<PixelArea>(const CompositorWindow &)> area_;
};

} // namespace harness
