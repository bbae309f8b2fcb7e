// SPDX-License-Identifier: MIT
// The harness's launcher: a process that has ended and been waited for leaves alone the group that
// takes its number next, as another test's program would.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness/process.h"

namespace {

enum Outcome { left_alone = 0, killed = 1, cannot_tell = 2 };

bool write_file(const std::string &path, const std::string &text)
{
    std::ofstream file(path);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

// Run as the first process of a PID namespace of its own, where nothing else takes numbers and the
// next one can be chosen: a process is waited for, a new group is made with its number, and the
// launcher's end is watched for a blow at that group.
Outcome reuse_the_number()
{
    auto ended = std::make_unique<harness::Process>("/bin/sh", std::vector<std::string>{"-c", "echo $$"},
                                                    harness::EnvironmentChanges{});
    if (!ended->wait_for_exit())
        return cannot_tell;
    const pid_t number = std::stoi(ended->standard_output());
    if (!write_file("/proc/sys/kernel/ns_last_pid", std::to_string(number - 1)))
        return cannot_tell;
    const pid_t other = fork();
    if (other == 0) {
        setpgid(0, 0);
        pause();
        _exit(0);
    }
    if (other != number) {
        kill(other, SIGKILL);
        return cannot_tell;
    }
    setpgid(other, other);
    ended.reset();
    // A SIGKILL sent by the launcher's end has already decided how the other group ends.
    kill(other, SIGTERM);
    int status = 0;
    waitpid(other, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? killed : left_alone;
}

// A new PID namespace (and, when not root, a user namespace to own it), its first process running
// the case; cannot_tell where the system allows neither.
Outcome in_a_pid_namespace_of_its_own()
{
    const pid_t child = fork();
    if (child == 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (uid != 0) {
            if (unshare(CLONE_NEWUSER) != 0 || !write_file("/proc/self/setgroups", "deny") ||
                !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                _exit(cannot_tell);
        }
        if (unshare(CLONE_NEWPID) != 0)
            _exit(cannot_tell);
        const pid_t first = fork();
        if (first == 0)
            _exit(reuse_the_number());
        int status = 0;
        waitpid(first, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : cannot_tell);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? static_cast<Outcome>(WEXITSTATUS(status)) : cannot_tell;
}

TEST(ProcessTest, OnceWaitedForItsEndLeavesTheNextGroupOfItsNumberAlone)
{
    const Outcome outcome = in_a_pid_namespace_of_its_own();
    if (outcome == cannot_tell)
        GTEST_SKIP() << "no PID namespace whose next number can be chosen (neither root nor user namespaces, or "
                        "no /proc/sys/kernel/ns_last_pid)";
    EXPECT_EQ(outcome, left_alone) << "the launcher killed the group that took the number of a process it had "
                                      "already waited for";
}

} // namespace
