// SPDX-License-Identifier: MIT
// Records the frames a wlroots compositor (sway) shows on one output, through wlr-screencopy: each
// frame copied as soon as the one before it is in, and kept when it differs from it, with the time
// the compositor gives it (or the time it came, if that is sooner). Usage: screencopy_recorder
// OUTPUT (its name, HEADLESS-1 say); commands as recorded_frames.h says.
#include <algorithm>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include "recorded_frames.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace {

// Copies one output's picture again and again through a single shared-memory buffer. main binds
// the globals and finds the output by name; capture then asks for a frame, on_buffer supplies the
// memory, and on_ready stores the pixels and calls capture again, so one frame is under way at a
// time. The callbacks run only while main dispatches events, so the Recorder they share needs no
// lock. They report trouble by setting a flag that main checks after dispatching, and the same
// loop answers the commands on standard input.
constexpr const char *tool = "screencopy_recorder";

// Ties an output to the name that comes for it in a later event. Its address is the listener's
// data, so it must not move; that is why the recorder holds pointers, which stay good when the
// vector grows.
struct Output {
    wl_output *output = nullptr;
    std::string name;
};

struct Recorder {
    wl_shm *shm = nullptr;
    zwlr_screencopy_manager_v1 *manager = nullptr;
    std::vector<Output *> outputs;
    wl_output *output = nullptr;

    // The buffer frames are copied into, made for the first frame's size and format.
    wl_buffer *buffer = nullptr;
    // The tool's own mapping of the memory behind buffer, where on_ready reads what the compositor
    // wrote.
    void *pixels = nullptr;
    size_t size = 0;
    uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    bool y_invert = false;

    zwlr_screencopy_frame_v1 *frame = nullptr;
    // Set by callbacks and not cleared again: the first failure ends the run.
    bool failed = false;
    recorded_frames::Store store;
};

void on_output_name(void *data, wl_output *, const char *name) { static_cast<Output *>(data)->name = name; }

// The order is that of wl_output's events: geometry, mode, done, scale, name, description. Each
// needs a function, even an empty one, as libwayland aborts on an event whose entry is null.
const wl_output_listener output_listener = {
    [](void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *, const char *, int32_t) {},
    [](void *, wl_output *, uint32_t, int32_t, int32_t, int32_t) {},
    [](void *, wl_output *) {},
    [](void *, wl_output *, int32_t) {},
    on_output_name,
    [](void *, wl_output *, const char *) {},
};

void on_global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *recorder = static_cast<Recorder *>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        recorder->shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
        // At version 1 a frame announces just one shared-memory buffer, so on_buffer can ask for
        // the copy at once, and frame_listener needs no more than its four entries.
        recorder->manager = static_cast<zwlr_screencopy_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 4) {
        // The name event came with version 4; an older output could not be matched with the
        // argument.
        auto *output = new Output;
        output->output = static_cast<wl_output *>(wl_registry_bind(registry, name, &wl_output_interface, 4));
        wl_output_add_listener(output->output, &output_listener, output);
        recorder->outputs.push_back(output);
    }
}

const wl_registry_listener registry_listener = {on_global, [](void *, wl_registry *, uint32_t) {}};

// Declared ahead because on_ready calls it, while it needs frame_listener, which names on_ready.
void capture(Recorder &recorder);

// The first call makes the buffer and later ones reuse it, after checking that format, width and
// height are still the same. An output that changes its mode during the run therefore ends the
// recording.
void on_buffer(void *data, zwlr_screencopy_frame_v1 *frame, uint32_t format, uint32_t width, uint32_t height,
               uint32_t stride)
{
    auto &recorder = *static_cast<Recorder *>(data);
    if (!recorder.buffer) {
        recorder.format = format;
        recorder.width = static_cast<int>(width);
        recorder.height = static_cast<int>(height);
        recorder.stride = static_cast<int>(stride);
        // A stride of 5120 and a height of 720 make 3,686,400 bytes.
        recorder.size = static_cast<size_t>(stride) * height;
        const int fd = memfd_create("screencopy", MFD_CLOEXEC);
        void *pixels = MAP_FAILED;
        // A new memfd is empty, so it needs its length before its pages can be touched.
        if (fd >= 0 && ftruncate(fd, static_cast<off_t>(recorder.size)) == 0)
            pixels = mmap(nullptr, recorder.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (pixels == MAP_FAILED) {
            if (fd >= 0)
                close(fd);
            recorder.failed = true;
            return;
        }
        recorder.pixels = pixels;
        wl_shm_pool *pool = wl_shm_create_pool(recorder.shm, fd, static_cast<int32_t>(recorder.size));
        recorder.buffer = wl_shm_pool_create_buffer(pool, 0, recorder.width, recorder.height, recorder.stride, format);
        // The buffer keeps the pool's memory alive, so the pool can go at once.
        wl_shm_pool_destroy(pool);
        // The mapping does not depend on the descriptor, and libwayland duplicated it when it
        // queued the request.
        close(fd);
    }
    if (format != recorder.format || static_cast<int>(width) != recorder.width ||
        static_cast<int>(height) != recorder.height) {
        recorder.failed = true;
        return;
    }
    // The compositor answers this with on_flags and on_ready, or with on_failed.
    zwlr_screencopy_frame_v1_copy(frame, recorder.buffer);
}

void on_flags(void *data, zwlr_screencopy_frame_v1 *, uint32_t flags)
{
    static_cast<Recorder *>(data)->y_invert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}

void on_ready(void *data, zwlr_screencopy_frame_v1 *, uint32_t seconds_high, uint32_t seconds_low, uint32_t nanoseconds)
{
    auto &recorder = *static_cast<Recorder *>(data);
    // The seconds come in two 32-bit halves, and the high one is widened before the shift so that
    // no bits are lost. Halves of 0 and 5 with 20 nanoseconds give 5,000,000,020.
    const long long given =
        static_cast<long long>((static_cast<uint64_t>(seconds_high) << 32) | seconds_low) * 1000000000LL + nanoseconds;
    recorded_frames::Frame frame{std::min(given, recorded_frames::now_ns()), recorder.width, recorder.height, {}};
    frame.rgb.resize(static_cast<size_t>(recorder.width) * recorder.height * 3);
    // wl_shm's formats name the channels of a little-endian word: XRGB8888 lies in memory as B, G, R, X.
    const bool bgr = recorder.format == WL_SHM_FORMAT_XRGB8888 || recorder.format == WL_SHM_FORMAT_ARGB8888;
    // The store wants the top row first, so an inverted picture is read from its end: at a height
    // of 1080, row 0 comes from source row 1079.
    for (int row = 0; row < recorder.height; ++row)
        recorded_frames::copy_row_as_rgb(
            static_cast<const uint8_t *>(recorder.pixels) +
                static_cast<size_t>(recorder.y_invert ? recorder.height - 1 - row : row) * recorder.stride,
            frame.rgb.data() + static_cast<size_t>(row) * recorder.width * 3, recorder.width, bgr);
    recorder.store.keep(std::move(frame));
    // Comes after the pixels are converted, since the next copy writes over the same buffer.
    capture(recorder);
}

void on_failed(void *data, zwlr_screencopy_frame_v1 *) { static_cast<Recorder *>(data)->failed = true; }

const zwlr_screencopy_frame_v1_listener frame_listener = {on_buffer, on_flags, on_ready, on_failed};

// Asks for the next frame, the one before it done with.
void capture(Recorder &recorder)
{
    if (recorder.frame)
        zwlr_screencopy_frame_v1_destroy(recorder.frame);
    // The 0 leaves the cursor out of the picture, so its moves alone make no new frames.
    recorder.frame = zwlr_screencopy_manager_v1_capture_output(recorder.manager, 0, recorder.output);
    zwlr_screencopy_frame_v1_add_listener(recorder.frame, &frame_listener, &recorder);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return recorded_frames::fail(tool, "usage: screencopy_recorder OUTPUT");
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return recorded_frames::fail(tool, "cannot connect to the compositor");
    Recorder recorder;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &recorder);
    // The first round trip brings the globals, which on_global binds; the second brings the events
    // of the outputs just bound, their names among them.
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    for (const Output *output : recorder.outputs)
        if (output->name == argv[1])
            recorder.output = output->output;
    if (!recorder.shm || !recorder.manager)
        return recorded_frames::fail(tool, "the compositor offers no wl_shm or no zwlr_screencopy_manager_v1");
    if (!recorder.output)
        return recorded_frames::fail(tool, "the compositor has no such output");

    capture(recorder);
    std::string pending;
    for (;;) {
        // Fails as long as events are queued, so these are dispatched first; otherwise poll could
        // sleep while work is waiting.
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        // Sends what the callbacks requested, the next capture above all; unsent, it would leave
        // both sides waiting.
        wl_display_flush(display);
        pollfd fds[] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            // Each successful prepare_read has to be followed by one read or one cancel, also when
            // a signal interrupts poll.
            wl_display_cancel_read(display);
            continue;
        }
        // With data waiting, it reads, and a negative result means a broken connection. Without,
        // the comma expression cancels the read first and then tests for an error or hang-up.
        if (fds[0].revents & POLLIN ? wl_display_read_events(display) < 0
                                    : (wl_display_cancel_read(display), (fds[0].revents & (POLLERR | POLLHUP)) != 0))
            return recorded_frames::fail(tool, "the connection to the compositor broke");
        // The callbacks run here, so failed is looked at only afterwards.
        if (wl_display_dispatch_pending(display) < 0)
            return recorded_frames::fail(tool, "the connection to the compositor broke");
        if (recorder.failed)
            return recorded_frames::fail(tool, "the compositor could not copy a frame");
        // POLLHUP counts as well, because a closed pipe may report it without POLLIN; serve_input
        // then reads the end of input, and the tool exits with 0.
        if ((fds[1].revents & (POLLIN | POLLHUP)) && !recorded_frames::serve_input(recorder.store, pending))
            return 0;
    }
}
