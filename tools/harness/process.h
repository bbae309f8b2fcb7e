// SPDX-License-Identifier: MIT
// Launching processes for the harness: a process group of their own, their output captured, their
// exit status; and a tool that refuses root run as another user. What they take and wait with
// comes with them: environments, temporary directories, waits.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "harness/environment.h"
#include "harness/temp_dir.h"
#include "harness/waits.h"

namespace harness {

struct ExitStatus {
    bool exited; // false: ended by a signal
    int code;    // exit status when exited, signal number otherwise
};

std::string describe(const std::optional<ExitStatus> &status);

// A program and its arguments, as Process takes them.
struct CommandLine {
    std::string path;
    std::vector<std::string> arguments;
};

// A tool that refuses to run as root (sway, kwin), as it runs: when the harness is root,
// as `user` through setpriv, the paths given to that user first, and still ended with the harness;
// as it is otherwise. Throws when there is no such user or a path cannot be given.
CommandLine as_unprivileged_user(const CommandLine &command, const std::vector<std::string> &owned_paths,
                                 const std::string &user = "nobody");

// A launched program's standard descriptors: input from /dev/null, output to a file or a pipe
// (whichever, standard_output() has what came), error to a file; one of them may be left closed.
// Or input and output both one end of a socket pair, the other end the harness's (socket()).
struct Streams {
    bool output_through_pipe = false;
    int closed = -1; // 0, 1 or 2: the descriptor it is started without
    bool through_socket = false;

    static Streams piped() { return {true, -1, false}; }
    static Streams without(int descriptor) { return {false, descriptor, false}; }
    static Streams socket_pair() { return {false, -1, true}; }
};

// A program started with its standard output and error captured, in a process group of its own,
// so that whatever it starts ends with it.
class Process {
public:
    Process(const std::string &path, const std::vector<std::string> &arguments, const EnvironmentChanges &changes,
            Streams streams = {});
    // Ends the process group at once, unless the process has been waited for (stop(), kill(),
    // wait_for_exit() or running() saw it end): then its number may already name another group.
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // The exit status once the process has ended, or nothing if it is still running at the bound.
    std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds bound = 30s);
    bool running();
    // Asks the process group to end (SIGTERM), so that a server can remove its sockets, and kills
    // it (SIGKILL) when it has not ended within the bound.
    void stop(std::chrono::milliseconds bound = 5s);
    // Kills the process group (SIGKILL) and waits for the process to end.
    void kill();
    std::string standard_output() const;
    std::string standard_error() const;
    // The largest resident set size in KiB over the whole run, once it has ended.
    long peak_resident_kib() const { return peak_resident_kib_; }
    // The processor time, user and system, of the process and of all it waited for, once it has
    // ended.
    double cpu_seconds() const { return cpu_seconds_; }
    // The harness's end of the socket pair (Streams::socket_pair()), -1 without one.
    int socket() const { return socket_; }
    // What the running process's descriptor refers to, as /proc/PID/fd names it: a file's path,
    // "socket:[INODE]", "pipe:[INODE]"; "closed" when it has no such descriptor. Throws when it
    // cannot be read, or once the process has been waited for.
    std::string descriptor_target(int descriptor) const;

private:
    TempDir files_;
    pid_t pid_ = -1;
    int output_pipe_ = -1; // the reading end, when standard output is a pipe
    // What has come through the pipe so far, read by standard_output().
    mutable std::string piped_output_;
    int socket_ = -1;
    std::optional<ExitStatus> status_;
    long peak_resident_kib_ = -1;
    double cpu_seconds_ = -1;
};

} // namespace harness
