#include "process.h"

#include "excerpt.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::string_literals;

int deadline_scale = 1;

std::string program;
std::string runner;
std::string code_page_program;

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string name_of(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The tests' own environment less its locale, then the case's variables.
std::vector<std::string> environment(const std::vector<std::string>& added) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = name_of(entry);
        bool replaced = false;
        for (const std::string& a : added)
            replaced = replaced || name_of(a) == name;
        if (!replaced && name.rfind("LC_", 0) != 0 && name != "LANG" && name != "LANGUAGE")
            env.push_back(entry);
    }
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> p;
    for (std::string& w : words)
        p.push_back(w.data());
    p.push_back(nullptr);
    return p;
}

// A pseudo-terminal pair whose output is raw: what the program writes is
// what the test reads.
void open_terminal(int fds[2]) {
    if (openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0)
        fail("openpty");
    termios t{};
    if (tcgetattr(fds[1], &t) != 0)
        fail("tcgetattr");
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(fds[1], TCSANOW, &t) != 0)
        fail("tcsetattr");
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
}

} // namespace

Child start(const Options& o) {
    int out[2], err[2], in[2];
    if (o.terminal == Terminal::Stdout || o.terminal == Terminal::Both)
        open_terminal(out);
    else if (pipe2(out, O_CLOEXEC) != 0)
        fail("pipe");
    if (o.terminal == Terminal::Both) {
        err[0] = -1;
        err[1] = out[1];
    } else if (o.terminal == Terminal::Stderr) {
        open_terminal(err);
    } else if (pipe2(err, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    if (pipe2(in, O_CLOEXEC) != 0)
        fail("pipe");
    std::vector<std::string> words;
    if (!runner.empty())
        words.push_back(runner);
    if (!o.code_page.empty()) {
        words.push_back(code_page_program);
        if (o.stdout_input)
            words.push_back("--stdout-input");
        words.push_back(o.code_page);
    }
    words.insert(words.end(), o.starter.begin(), o.starter.end());
    words.push_back(program);
    words.insert(words.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv = pointers(words);
    std::vector<std::string> env = environment(o.env);
    std::vector<char*> envp = pointers(env);

    // Between fork and exec only what is safe in a child of a threaded process.
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(o.stdout_fd >= 0 ? o.stdout_fd : out[1], 1);
        dup2(err[1], 2);
        setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
        if (o.address_space != 0) {
            const rlimit l{o.address_space, o.address_space};
            setrlimit(RLIMIT_AS, &l);
        }
        if (o.file_size != 0) {
            // A write beyond the limit fails with EFBIG instead of killing.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit l{o.file_size, o.file_size};
            setrlimit(RLIMIT_FSIZE, &l);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    setpgid(pid, pid); // as the child does: either may come first
    close(out[1]);
    if (err[1] != out[1])
        close(err[1]);
    close(in[0]);
    if (o.keep_out != std::string::npos)
        fcntl(out[0], F_SETPIPE_SZ, 1 << 20); // fewer wake-ups for a long output
    Child c;
    c.pid = pid;
    c.out = out[0];
    c.err = err[0];
    c.in = in[1];
    c.keep_out = o.keep_out;
    c.started = std::chrono::steady_clock::now();
    c.deadline = c.started + std::chrono::seconds(o.seconds * deadline_scale);
    return c;
}

bool collect(Child& c, Result& r, const std::function<bool(const Result&)>& enough) {
    char buf[1 << 16];
    bool short_read = false;
    while ((c.out >= 0 || c.err >= 0) && !enough(r)) {
        const auto left = c.deadline - std::chrono::steady_clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        if (ms <= 0)
            return false;
        // Of a long output only the end is kept, so it is read in large
        // gulps: read as it comes, a line at a time, it would cost this side
        // as much as the program's writes, and the kernel wake-ups both.
        if (c.keep_out != std::string::npos && short_read)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pollfd p[2] = {{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
        if (poll(p, 2, static_cast<int>(ms)) < 0 && errno != EINTR)
            fail("poll");
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? c.out : c.err;
            if (fd < 0 || p[i].revents == 0)
                continue;
            // A terminal's end shows as EIO once its other side is closed.
            const ssize_t n = read(fd, buf, sizeof buf);
            if (i == 0)
                short_read = n < static_cast<ssize_t>(sizeof buf / 4);
            if (n > 0 && i == 0) {
                r.out.append(buf, static_cast<std::size_t>(n));
                r.out_bytes += static_cast<std::size_t>(n);
                if (c.keep_out != std::string::npos && r.out.size() > 2 * c.keep_out)
                    r.out.erase(0, r.out.size() - c.keep_out);
            } else if (n > 0) {
                r.err.append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fd);
                fd = -1;
            }
        }
    }
    return true;
}

Result finish(Child& c, Result r) {
    r.in_time = collect(c, r, [](const Result&) { return false; });
    if (!r.in_time) {
        kill(-c.pid, SIGKILL);
        ADD_FAILURE() << "the program did not end in time: " << r.out_bytes
                      << " bytes on stdout, stderr " << excerpt(r.err, 0);
    }
    for (int* fd : {&c.out, &c.err, &c.in})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    if (r.out.size() > c.keep_out)
        r.out.erase(0, r.out.size() - c.keep_out);
    int status = 0;
    waitpid(c.pid, &status, 0);
    c.waited = true;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.started).count();
    return r;
}

Child::Child(Child&& other) noexcept
    : pid(other.pid), waited(other.waited), out(other.out), err(other.err), in(other.in),
      keep_out(other.keep_out), started(other.started), deadline(other.deadline) {
    other.waited = true;
    other.out = other.err = other.in = -1;
}

Child::~Child() {
    for (int fd : {out, err, in})
        if (fd >= 0)
            close(fd);
    if (pid > 0 && !waited) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

Result run(const Options& o) {
    // Wine's server now and then crashes under the emulation, and the runner
    // (tests/wine-i386.sh.in) then ends the program with EX_TEMPFAIL and says
    // that the run is void: it tells nothing of the program, and is made
    // again, once. Not where stdout is the test's file, which holds the first
    // run's part.
    for (int attempt = 1;; ++attempt) {
        Child c = start(o);
        Result r = finish(c);
        if (attempt == 2 || runner.empty() || o.stdout_fd >= 0 || r.status != 75 ||
            r.err.find("this run is void") == std::string::npos)
            return r;
        std::cerr << r.err << "the run again\n";
    }
}

namespace {

// Whether the program has ended, waited for or not.
bool ended(const Child& c) {
    siginfo_t info{};
    return waitid(P_PID, c.pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == c.pid;
}

// Whether the program holds the file open; a program that has gone holds
// nothing.
bool holds_open(const Child& c, const fs::path& file) {
    const fs::path target = fs::canonical(file);
    std::error_code gone, closed;
    for (fs::directory_iterator fd("/proc/" + std::to_string(c.pid) + "/fd", gone), end;
         !gone && fd != end; fd.increment(gone))
        if (fs::read_symlink(fd->path(), closed) == target)
            return true;
    return false;
}

// A millisecond's wait for the program; it must not have ended or run out of time.
void wait_for(const Child& c, const char* what) {
    if (ended(c) || std::chrono::steady_clock::now() > c.deadline)
        throw std::runtime_error("the program "s + (ended(c) ? "ended" : "ran out of time") +
                                 " while the test waited for it to " + what);
    usleep(1000);
}

} // namespace

int open_for_program(const Child& c, const fs::path& file) {
    const auto wait = [&](const char* what) { wait_for(c, what); };
    while (holds_open(c, file))
        wait("let go of the file");
    for (;;) {
        const int fd = open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, 0);
            // A program still inside its open() already counts as the
            // FIFO's reader, though its descriptor is not yet there: until it
            // is, the next call could not tell this open from the next one.
            try {
                while (!holds_open(c, file))
                    wait("open the file");
            } catch (...) {
                close(fd);
                throw;
            }
            return fd;
        }
        if (errno != ENXIO)
            fail("open FIFO");
        wait("open the file");
    }
}

// Opened for reading and writing at once, a FIFO does not wait for its other
// end; once a writer of its own holds it, that reader can go.
int open_before_program(const fs::path& file) {
    const int both = open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (both < 0)
        fail("open FIFO");
    const int w = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    close(both);
    if (w < 0)
        fail("open FIFO");
    return w;
}

// A writer without a reader polls as an error.
void wait_for_program(const Child& c, int fd) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0 && (p.revents & POLLERR) == 0)
            return;
        wait_for(c, "open the file");
    }
}

bool write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool read_up(int fd) {
    int waiting = 1;
    for (int ms = 0; waiting > 0 && ms < 10000 * deadline_scale; ++ms) {
        if (ioctl(fd, FIONREAD, &waiting) != 0)
            return false;
        if (waiting > 0)
            usleep(1000);
    }
    return waiting == 0;
}

namespace {

bool write_proc(const char* file, const std::string& text) {
    std::ofstream f(file);
    return static_cast<bool>(f << text && f.flush());
}

} // namespace

std::string given_resource(const std::string& type) {
    // CTest names it as "id:NAME,slots:1".
    const char* given = std::getenv(("CTEST_RESOURCE_GROUP_0_" + type).c_str());
    if (given == nullptr)
        return "";
    const std::string g = given;
    const std::size_t id = g.find("id:") + 3;
    return g.substr(id, g.find(',', id) - id);
}

void take_own_drive(const fs::path& root, const fs::path& drives) {
    const std::string given = given_resource("DRIVES");
    if (given.empty())
        return;
    const fs::path own = drives / given;
    fs::create_directories(own);
    fs::create_directories(root);
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    const auto map = [](uid_t from) {
        return std::to_string(from) + " " + std::to_string(from) + " 1";
    };
    // The mount stays in this namespace, and the machine's mounts out of it.
    if (unshare(CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)) == 0 &&
        (uid == 0 || (write_proc("/proc/self/setgroups", "deny") &&
                      write_proc("/proc/self/uid_map", map(uid)) &&
                      write_proc("/proc/self/gid_map", map(gid)))) &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount(own.c_str(), root.c_str(), nullptr, MS_BIND, nullptr) == 0)
        return;
    // Where a user may not have such namespaces, the tests take the one
    // drive in turn, each for as long as it runs.
    const fs::path lock = root.string() + ".lock";
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_EX) != 0)
        fail("lock " + lock.string());
}
