// SPDX-License-Identifier: MIT
// What the frame recorders share: the frames they keep, each one that differs from the one before,
// and their commands, one a line on standard input, each answered "ok" on standard output:
//   write DIR X Y WIDTH HEIGHT   every frame kept so far, cut to the area, as DIR/N.rgb (8-bit
//                                RGB, the top row first), and DIR/frames, each one's time a line
// "ready" comes first, once the first frame is kept. A recorder ends at the end of its input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "harness/probe_clock.h"

namespace recorded_frames {

// Enough for the first frames with a window and a settled one after them; later ones are dropped.
constexpr size_t most_frames = 12;

// A message on standard error, and the tool's exit status for it.
inline int fail(const char *tool, const char *message)
{
    std::fprintf(stderr, "%s: %s\n", tool, message);
    return 1;
}

using harness::now_ns;

struct Frame {
    long long time_ns; // on the probe's clock
    int width, height;
    std::vector<uint8_t> rgb; // top row first
};

// Copies WIDTH pixels of 32 bits a pixel into 8-bit RGB: in memory B, G, R, X where `bgr` (what
// little-endian XRGB words are), R, G, B, X otherwise.
inline void copy_row_as_rgb(const uint8_t *source, uint8_t *target, int width, bool bgr)
{
    for (int column = 0; column < width; ++column, source += 4, target += 3) {
        target[0] = bgr ? source[2] : source[0];
        target[1] = source[1];
        target[2] = bgr ? source[0] : source[2];
    }
}

class Store {
public:
    // Keeps the frame unless it shows what the last one kept did; true when it kept it.
    bool add(Frame frame)
    {
        if (frames_.size() >= most_frames || (!frames_.empty() && frames_.back().width == frame.width &&
                                              frames_.back().height == frame.height && frames_.back().rgb == frame.rgb))
            return false;
        frames_.push_back(std::move(frame));
        return true;
    }
    bool empty() const { return frames_.empty(); }
    // As add, saying "ready" once the first frame is kept.
    void keep(Frame frame)
    {
        const bool first = frames_.empty();
        if (add(std::move(frame)) && first)
            std::cout << "ready" << std::endl;
    }

    // Handles one command line; the answer.
    std::string handle(const std::string &line) const
    {
        std::istringstream words(line);
        std::string verb;
        std::string dir;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        if (!(words >> verb >> dir >> x >> y >> width >> height) || verb != "write")
            return "unknown command";
        std::ofstream list(dir + "/frames");
        for (size_t i = 0; i < frames_.size(); ++i) {
            const Frame &frame = frames_[i];
            if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > frame.width || y + height > frame.height)
                return "the area is not within the frames";
            std::ofstream out(dir + "/" + std::to_string(i) + ".rgb", std::ios::binary);
            for (int row = y; row < y + height; ++row)
                out.write(reinterpret_cast<const char *>(frame.rgb.data()) +
                              (static_cast<size_t>(row) * frame.width + x) * 3,
                          static_cast<std::streamsize>(width) * 3);
            list << frame.time_ns << "\n";
            if (!out)
                return "cannot write " + dir;
        }
        return list ? "ok" : "cannot write " + dir;
    }

private:
    std::vector<Frame> frames_;
};

// Reads what has come on standard input and answers each whole line; false at its end.
inline bool serve_input(const Store &store, std::string &pending)
{
    char buffer[512];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        std::cout << store.handle(pending.substr(0, end)) << std::endl;
        pending.erase(0, end + 1);
    }
    return true;
}

} // namespace recorded_frames
