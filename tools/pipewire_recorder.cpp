// SPDX-License-Identifier: MIT
// Records the frames of a PipeWire video stream (a screen cast of mutter's, as gnome-shell serves
// it): each buffer that comes, kept when it differs from the frame before, with the time it came.
// Usage: pipewire_recorder NODE (the stream's node id); commands as recorded_frames.h says.
#include <cstdlib>
#include <string>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include "recorded_frames.h"

namespace {

// Joins a PipeWire node as a consumer of raw video and does all its work on one main loop, where
// the stream's callbacks and the commands on standard input take turns. The format has to come
// first: on_param_changed stores it in the shared Recorder, and on_process takes the size and
// channel order of each buffer from there. Converted frames go to the store, which on_input reads
// to answer commands. The callbacks cannot return an error, so they leave a message in the
// Recorder and quit the loop, and main turns it into the exit status once it has torn everything
// down.
constexpr const char *tool = "pipewire_recorder";

struct Recorder {
    pw_main_loop *loop = nullptr;
    pw_stream *stream = nullptr;
    spa_hook listener{};
    spa_video_info_raw format{};
    recorded_frames::Store store;
    // Input that came after the last newline, held until the rest of its line is read.
    std::string pending;
    // Points at string literals, so nothing has to free it; null means no error.
    const char *failure = nullptr;
};

// Asks for buffers the tool can read in memory, and for each one's header.
void on_param_changed(void *data, uint32_t id, const spa_pod *param)
{
    auto &recorder = *static_cast<Recorder *>(data);
    // A null param clears the format, and other kinds of param come through this callback too;
    // neither has a format to parse.
    if (!param || id != SPA_PARAM_Format)
        return;
    if (spa_format_video_raw_parse(param, &recorder.format) < 0) {
        recorder.failure = "the stream's format is no raw video";
        pw_main_loop_quit(recorder.loop);
        return;
    }
    // The pod is built inside this storage, so it has to live until pw_stream_update_params has
    // been called.
    uint8_t storage[512];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage, sizeof storage);
    spa_pod_frame frame{};
    spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    // Each bit stands for one spa_data type. Only plain memory and memfds are set, so no DMA-BUF
    // is negotiated, whose pixels on_process could not count on reading through a pointer.
    spa_pod_builder_add(&builder, SPA_PARAM_BUFFERS_dataType,
                        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)), 0);
    const spa_pod *params[] = {static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &frame))};
    pw_stream_update_params(recorder.stream, params, 1);
}

void on_process(void *data)
{
    auto &recorder = *static_cast<Recorder *>(data);
    pw_buffer *buffer = pw_stream_dequeue_buffer(recorder.stream);
    if (!buffer)
        return;
    // Taken before the conversion, so that the time does not include copying the pixels.
    const long long came = recorded_frames::now_ns();
    const spa_data &plane = buffer->buffer->datas[0];
    const int width = static_cast<int>(recorder.format.size.width);
    const int height = static_cast<int>(recorder.format.size.height);
    // Bytes from one row to the next, which may be more than width * 4 where rows are padded.
    const int stride = plane.chunk->stride;
    // An empty or broken buffer (a cursor's move alone, say) holds no frame.
    if (plane.data && plane.chunk->size >= static_cast<uint32_t>(stride) * recorder.format.size.height &&
        !(plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
        // The formats main offers put either B or R first and differ otherwise only in the fourth
        // byte, which is dropped, so one flag covers them.
        const bool bgr =
            recorder.format.format == SPA_VIDEO_FORMAT_BGRx || recorder.format.format == SPA_VIDEO_FORMAT_BGRA;
        recorded_frames::Frame frame{came, width, height, {}};
        frame.rgb.resize(static_cast<size_t>(width) * height * 3);
        // The source advances by the stride, the target by packed rows: at a width of 100, row 2
        // is written from byte 600.
        for (int row = 0; row < height; ++row)
            recorded_frames::copy_row_as_rgb(static_cast<const uint8_t *>(plane.data) + plane.chunk->offset +
                                                 static_cast<size_t>(row) * stride,
                                             frame.rgb.data() + static_cast<size_t>(row) * width * 3, width, bgr);
        recorder.store.keep(std::move(frame));
    }
    // Reached for skipped buffers too: one that is not queued again is lost to the stream, which
    // would in time run out of them.
    pw_stream_queue_buffer(recorder.stream, buffer);
}

void on_state_changed(void *data, pw_stream_state, pw_stream_state state, const char *)
{
    auto &recorder = *static_cast<Recorder *>(data);
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
        recorder.failure = "the stream ended";
        pw_main_loop_quit(recorder.loop);
    }
}

// Callbacks that are not set stay null, and PipeWire passes over them.
pw_stream_events stream_events()
{
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = on_state_changed;
    events.param_changed = on_param_changed;
    events.process = on_process;
    return events;
}

// Quits at the end of input without setting failure, so that this way out gives exit status 0.
void on_input(void *data, int, uint32_t)
{
    auto &recorder = *static_cast<Recorder *>(data);
    if (!recorded_frames::serve_input(recorder.store, recorder.pending))
        pw_main_loop_quit(recorder.loop);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return recorded_frames::fail(tool, "usage: pipewire_recorder NODE");
    pw_init(&argc, &argv);
    Recorder recorder;
    recorder.loop = pw_main_loop_new(nullptr);
    pw_context *context = pw_context_new(pw_main_loop_get_loop(recorder.loop), nullptr, 0);
    pw_core *core = pw_context_connect(context, nullptr, 0);
    if (!core)
        return recorded_frames::fail(tool, "cannot connect to PipeWire");
    recorder.stream =
        pw_stream_new(core, "triangle-rendering-recorder",
                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE,
                                        "Screen", PW_KEY_TARGET_OBJECT, argv[1], nullptr));
    // The listener keeps a pointer to this table rather than a copy, so it has to outlive the
    // stream.
    static const pw_stream_events events = stream_events();
    pw_stream_add_listener(recorder.stream, &recorder.listener, &events, &recorder);

    uint8_t storage[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage, sizeof storage);
    const spa_rectangle size{1920, 1440};
    const spa_rectangle least{1, 1};
    const spa_rectangle most{16384, 16384};
    // A rate of 0/1 stands for a variable one, so a source that sends frames only on changes can
    // match.
    const spa_fraction rate{0, 1};
    const spa_fraction fastest{1000, 1};
    spa_pod_frame frame{};
    spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    // The count of 5 includes the default: BGRx stands first as the preferred value and again
    // among the four alternatives.
    spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
                        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &least, &most),
                        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &rate, &fastest), 0);
    const spa_pod *params[] = {static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &frame))};
    // PW_ID_ANY leaves the choice of node to the target property set above. MAP_BUFFERS has
    // PipeWire map the memory, without which plane.data could be null for a memfd.
    if (pw_stream_connect(recorder.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params,
                          1) < 0)
        return recorded_frames::fail(tool, "cannot connect to the stream");
    // SPA_IO_HUP wakes the loop when the writing end closes; false keeps the loop from closing
    // standard input itself.
    pw_loop_add_io(pw_main_loop_get_loop(recorder.loop), STDIN_FILENO, SPA_IO_IN | SPA_IO_HUP, false, on_input,
                   &recorder);
    pw_main_loop_run(recorder.loop);
    // Read before the stream is destroyed: that disconnects it, which can call on_state_changed
    // and set failure even after a normal end.
    const char *failure = recorder.failure;
    // Torn down in the reverse order of creation, as the stream uses the core, the core the
    // context, and the context the loop.
    pw_stream_destroy(recorder.stream);
    pw_core_disconnect(core);
    pw_context_destroy(context);
    pw_main_loop_destroy(recorder.loop);
    pw_deinit();
    return failure ? recorded_frames::fail(tool, failure) : 0;
}
