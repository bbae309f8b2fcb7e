// SPDX-License-Identifier: MIT
// The frames a recorder tool kept, read back from the files it writes.
#include "harness/recorder_tool.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace harness {

// Turns a window into an area of the tool's frames through area_, has the tool write what it kept
// of that area, and loads the files into memory. Request and reading share the directory of
// files_, so calls must not overlap. tool_ is declared after files_ and so is destroyed first,
// while the directory still exists.
RecorderTool::RecorderTool(const std::string &path, const std::vector<std::string> &arguments, std::string name,
                           const EnvironmentChanges &environment,
                           std::function<std::optional<PixelArea>(const CompositorWindow &)> area)
    : tool_(path, arguments, std::move(name), environment), area_(std::move(area))
{
}

std::vector<RecordedFrame> RecorderTool::frames(const CompositorWindow &window)
{
    const std::optional<PixelArea> area = area_(window);
    // With no area or an empty one the tool is asked nothing; beyond here both sizes are positive,
    // so the casts to size_t keep their values.
    if (!area || area->width <= 0 || area->height <= 0)
        return {};
    const std::string &dir = files_.path();
    tool_.send("write " + dir + " " + std::to_string(area->x) + " " + std::to_string(area->y) + " " +
               std::to_string(area->width) + " " + std::to_string(area->height));
    std::vector<RecordedFrame> frames;
    std::ifstream list(dir + "/frames");
    long long time_ns = 0;
    while (list >> time_ns) {
        // The count of frames read so far names the file: the third time listed goes with 2.rgb.
        const std::string file = dir + "/" + std::to_string(frames.size()) + ".rgb";
        std::ifstream in(file, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t pixels = static_cast<size_t>(area->width) * static_cast<size_t>(area->height);
        // A file that cannot be opened reads as 0 bytes and throws here too; 640 x 480 needs
        // 921600.
        if (data.size() != pixels * 3)
            throw std::runtime_error("the frame recorder wrote " + std::to_string(data.size()) + " bytes to " + file +
                                     ", not " + std::to_string(pixels * 3));
        RecordedFrame frame;
        frame.time_ns = time_ns;
        frame.picture.width = area->width;
        frame.picture.height = area->height;
        frame.picture.pixels.reserve(pixels);
        for (size_t i = 0; i < pixels; ++i)
            frame.picture.pixels.push_back({static_cast<unsigned char>(data[i * 3]),
                                            static_cast<unsigned char>(data[i * 3 + 1]),
                                            static_cast<unsigned char>(data[i * 3 + 2])});
        frames.push_back(std::move(frame));
        // Removed only once its pixels are held in memory.
        std::filesystem::remove(file);
    }
    return frames;
}

} // namespace harness
