// SPDX-License-Identifier: MIT
// Processes launched in groups of their own, with their output captured.
#include "harness/process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The program's path: as it is when it names a directory, else the first match on PATH.
std::string find_on_path(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    std::istringstream directories(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    throw std::runtime_error(name + " was not found on PATH");
}

int open_or_throw(const std::string &path, int flags)
{
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    return fd;
}

// The argument or environment vector exec takes, pointing into the strings.
std::vector<char *> c_strings(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the program in a process group of its own, its standard descriptors on the given ones
// (closed where one is negative). Everything exec needs is made before the fork: the child makes
// only async-signal-safe calls.
pid_t start_process(const std::string &path, std::vector<std::string> argv, std::vector<std::string> environment,
                    const int (&descriptors)[3])
{
    const std::string program = find_on_path(path);
    std::vector<char *> args = c_strings(argv);
    std::vector<char *> env = c_strings(environment);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(errno));
    if (pid == 0) {
        setpgid(0, 0);
        // Dies with the test process, so nothing outlives it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int standard = 0; standard < 3; ++standard) {
            if (descriptors[standard] < 0)
                close(standard);
            else
                dup2(descriptors[standard], standard);
        }
        execve(program.c_str(), args.data(), env.data());
        _exit(127);
    }
    // Also here, so that the group exists before anyone signals it, whichever runs first.
    setpgid(pid, pid);
    return pid;
}

} // namespace

CommandLine as_unprivileged_user(const CommandLine &command, const std::vector<std::string> &owned_paths,
                                 const std::string &user)
{
    if (geteuid() != 0)
        return command;
    const passwd *account = getpwnam(user.c_str());
    if (!account)
        throw std::runtime_error(command.path + " refuses to run as root, and there is no user " + user +
                                 " to run it as");
    for (const std::string &path : owned_paths)
        if (chown(path.c_str(), account->pw_uid, account->pw_gid) != 0)
            throw std::runtime_error(std::string("cannot give ")
                                         .append(path)
                                         .append(" to ")
                                         .append(user)
                                         .append(": ")
                                         .append(std::strerror(errno)));
    // The change of user clears the signal that ends a launched process with the harness: setpriv
    // sets it again, so that the tool does not outlive a test that dies.
    CommandLine unprivileged{SETPRIV_PATH,
                             {"--reuid=" + std::to_string(account->pw_uid),
                              "--regid=" + std::to_string(account->pw_gid), "--clear-groups", "--pdeathsig=SIGKILL",
                              "--", command.path}};
    unprivileged.arguments.insert(unprivileged.arguments.end(), command.arguments.begin(), command.arguments.end());
    return unprivileged;
}

std::string describe(const std::optional<ExitStatus> &status)
{
    if (!status)
        return "still running";
    if (!status->exited)
        return std::string("killed by signal ") + strsignal(status->code);
    return "exit status " + std::to_string(status->code);
}

Process::Process(const std::string &path, const std::vector<std::string> &arguments, const EnvironmentChanges &changes,
                 Streams streams)
{
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int pipe_fds[2] = {-1, -1};
    int socket_fds[2] = {-1, -1};
    int null_fd = -1;
    int file_fd = -1;
    int err_fd = -1;
    // The child's copies: this process keeps only the pipe's reading end and its end of the socket.
    const auto close_all = [&] {
        for (const int fd : {null_fd, file_fd, err_fd, pipe_fds[1], socket_fds[1]})
            if (fd >= 0)
                close(fd);
    };
    try {
        if (streams.output_through_pipe && pipe2(pipe_fds, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make a pipe for " + path + ": " + std::strerror(errno));
        if (streams.through_socket && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socket_fds) != 0)
            throw std::runtime_error("cannot make a socket pair for " + path + ": " + std::strerror(errno));
        null_fd = open_or_throw("/dev/null", O_RDONLY);
        file_fd = open_or_throw(files_.path() + "/stdout", O_WRONLY | O_CREAT | O_TRUNC);
        err_fd = open_or_throw(files_.path() + "/stderr", O_WRONLY | O_CREAT | O_TRUNC);
        int descriptors[3] = {null_fd, streams.output_through_pipe ? pipe_fds[1] : file_fd, err_fd};
        if (streams.through_socket)
            descriptors[0] = descriptors[1] = socket_fds[1];
        if (streams.closed >= 0 && streams.closed < 3)
            descriptors[streams.closed] = -1;
        pid_ = start_process(path, argv, changed_environment(changes), descriptors);
    } catch (...) {
        close_all();
        for (const int fd : {pipe_fds[0], socket_fds[0]})
            if (fd >= 0)
                close(fd);
        throw;
    }
    close_all();
    socket_ = socket_fds[0];
    if (pipe_fds[0] >= 0) {
        output_pipe_ = pipe_fds[0];
        fcntl(output_pipe_, F_SETFL, O_NONBLOCK);
    }
}

Process::~Process()
{
    // The whole group, also what the process started, but only while the leader is unreaped: its
    // number is ours as long as it is a zombie, and once reaped it may name another test's group.
    if (pid_ > 0 && !status_) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (output_pipe_ >= 0)
        close(output_pipe_);
    if (socket_ >= 0)
        close(socket_);
}

void Process::stop(std::chrono::milliseconds bound)
{
    if (running()) {
        ::kill(-pid_, SIGTERM);
        if (!wait_for_exit(bound)) {
            ::kill(-pid_, SIGKILL);
            wait_for_exit(bound);
        }
    }
}

void Process::kill()
{
    if (running()) {
        ::kill(-pid_, SIGKILL);
        wait_for_exit();
    }
}

std::optional<ExitStatus> Process::wait_for_exit(std::chrono::milliseconds bound)
{
    wait_until([this] { return !running(); }, bound);
    return status_;
}

bool Process::running()
{
    if (status_)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, WNOHANG, &usage) != pid_)
        return true;
    peak_resident_kib_ = usage.ru_maxrss;
    cpu_seconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    status_ = WIFEXITED(status) ? ExitStatus{true, WEXITSTATUS(status)} : ExitStatus{false, WTERMSIG(status)};
    return false;
}

std::string Process::standard_output() const
{
    if (output_pipe_ < 0)
        return read_file(files_.path() + "/stdout");
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(output_pipe_, buffer, sizeof buffer)) > 0)
        piped_output_.append(buffer, static_cast<size_t>(n));
    return piped_output_;
}

std::string Process::standard_error() const { return read_file(files_.path() + "/stderr"); }

std::string Process::descriptor_target(int descriptor) const
{
    // Once waited for, the number may be another process's.
    if (status_)
        throw std::runtime_error("the process has ended: its descriptors are gone");
    const std::string link = "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(descriptor);
    std::vector<char> target(PATH_MAX);
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    if (length < 0 && errno == ENOENT && access(("/proc/" + std::to_string(pid_)).c_str(), F_OK) == 0)
        return "closed";
    if (length < 0)
        throw std::runtime_error("cannot read " + link + ": " + std::strerror(errno));
    return {target.data(), static_cast<size_t>(length)};
}

} // namespace harness
