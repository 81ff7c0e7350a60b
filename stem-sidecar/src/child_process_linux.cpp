#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "child_process.hpp"
#include "stem_engine/buffered_file.hpp"

namespace stem_sidecar {
namespace {

using stem_engine::system_error_text;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A sidecar in a job's slot: stopping it kills its process group and closes what is open.
class SidecarChild final : public stem_engine::JobProcess {
public:
    explicit SidecarChild(const ChildProcess& child) : child_(child) {}
    void stop() override {
        terminate_and_wait(child_);
        close_child_handles(child_);
    }
    const ChildProcess& child() const { return child_; }

private:
    ChildProcess child_;
};

}  // namespace

std::expected<ChildProcess, std::string> spawn_child(const std::string& program,
                                                     const std::vector<std::string>& arguments) {
    std::vector<std::string> argv_storage;
    argv_storage.push_back(program);
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_storage) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], err[2], status_pipe[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(system_error_text(errno));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(out[0]);
        ::close(out[1]);
        return std::unexpected(system_error_text(e));
    }
    // Carries the errno of a failed exec back to the parent.
    if (::pipe2(status_pipe, O_CLOEXEC) != 0) {
        const int e = errno;
        for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        return std::unexpected(system_error_text(e));
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        for (int fd : {out[0], out[1], err[0], err[1], status_pipe[0], status_pipe[1]}) ::close(fd);
        return std::unexpected(system_error_text(e));
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::setpgid(0, 0);
        // The signal follows the forking thread; that is the job's thread, which waits for the
        // child before it ends, so in practice it fires when the program dies.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the program died before the line above
        const int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        const int e = errno;
        [[maybe_unused]] auto n = ::write(status_pipe[1], &e, sizeof e);
        ::_exit(127);
    }
    ::setpgid(pid, pid);  // also from the parent, so a kill right after the spawn reaches the group
    ::close(out[1]);
    ::close(err[1]);
    ::close(status_pipe[1]);
    int exec_errno = 0;
    ssize_t got;
    do got = ::read(status_pipe[0], &exec_errno, sizeof exec_errno);
    while (got < 0 && errno == EINTR);
    ::close(status_pipe[0]);
    if (got == static_cast<ssize_t>(sizeof exec_errno)) {
        int ignored;
        ::waitpid(pid, &ignored, 0);
        ::close(out[0]);
        ::close(err[0]);
        return std::unexpected(system_error_text(exec_errno));
    }
    return ChildProcess{pid, out[0], err[0]};
}

void terminate_and_wait(const ChildProcess& child) {
    if (child.pid <= 0) return;
    ::kill(-child.pid, SIGKILL);
    ::kill(child.pid, SIGKILL);
    int status;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::expected<ChildPoll, std::string> poll_child(const ChildProcess& child) {
    int status = 0;
    pid_t r;
    do r = ::waitpid(child.pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r < 0) return std::unexpected(system_error_text(errno));
    if (r == 0) return ChildPoll{true, 0};
    if (WIFEXITED(status)) return ChildPoll{false, WEXITSTATUS(status)};
    if (WIFSIGNALED(status)) return ChildPoll{false, 128 + WTERMSIG(status)};
    return ChildPoll{true, 0};
}

void close_child_handles(ChildProcess& child) {
    close_fd(child.stdout_fd);
    close_fd(child.stderr_fd);
}

void store_child(ProcessSlot& slot, const ChildProcess& child) {
    std::lock_guard lock(slot.mutex);
    slot.process = std::make_unique<SidecarChild>(child);
}

std::optional<ChildProcess> take_child(ProcessSlot& slot) {
    std::lock_guard lock(slot.mutex);
    std::unique_ptr<stem_engine::JobProcess> process = std::move(slot.process);
    if (!process) return std::nullopt;
    // Only a sidecar run puts a process into a job's slot; anything else is stopped.
    if (auto* sidecar = dynamic_cast<SidecarChild*>(process.get())) return sidecar->child();
    process->stop();
    return std::nullopt;
}

}  // namespace stem_sidecar
