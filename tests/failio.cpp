// Preloaded into the program by the tests: makes one open of the district
// file fail, or its reads, as a permission or a failing disk would; or has
// its reads or its writes to stdout interrupted, or those writes taken in
// part, as a signal or a full pipe would, or one of them fail. VALIARV_FAIL
// is one of
//   open N            the Nth open of the file fails
//   read N [AFTER]    the reads of the Nth open fail once they have brought
//                     AFTER bytes (0 by default)
//   interrupted-read  every read of the file is interrupted once first
//   interrupted-write every write to stdout is interrupted once first
//   partial-write     a write to stdout or stderr of two bytes or more that
//                     follows one taken whole, or none, of the same stream is
//                     taken only in its first half
//   failed-write TEXT the first write to stdout whose bytes start with TEXT
//                     fails with EIO, once: the writes after it go through,
//                     as after a passing fault of a disk or a network
// Every fault made is a line in the file VALIARV_FAIL_LOG, if it is set, so
// that a test can tell a fault that never came from one the program bore; so
// is every write to stdout that the system itself takes in part.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int opens = 0;
int failing_fd = -1;
int district_fd = -1;      // the file's latest descriptor
long long allowed = 0;     // bytes that the failing descriptor still brings
bool interrupted = false;  // the call before was interrupted, so this one goes through
bool in_part[3] = {};      // the stream's write before was taken in part, so this one is whole
bool write_failed = false; // the one failed write has been made

bool is_district_file(const char* path) {
    const char name[] = "ValiArv.txt";
    const std::size_t n = std::strlen(path);
    return n >= sizeof name - 1 && std::strcmp(path + n - (sizeof name - 1), name) == 0;
}

bool fault_is(const char* what) {
    const char* fault = std::getenv("VALIARV_FAIL");
    return fault != nullptr && std::strcmp(fault, what) == 0;
}

bool fails(const char* what) {
    const char* fault = std::getenv("VALIARV_FAIL");
    char word[8];
    int n = 0;
    long long after = 0;
    if (fault == nullptr || std::sscanf(fault, "%7s %d %lld", word, &n, &after) < 2 ||
        std::strcmp(word, what) != 0 || n != opens)
        return false;
    allowed = after;
    return true;
}

template <class F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

ssize_t next_read(int fd, void* buf, size_t n) {
    return next<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}

ssize_t next_write(int fd, const void* buf, size_t n) {
    return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, n);
}

// Leaves errno as it was: the fault sets it after.
void note(const char* fault) {
    const char* log = std::getenv("VALIARV_FAIL_LOG");
    if (log == nullptr)
        return;
    const int saved = errno;
    const int fd = next<int (*)(const char*, int, ...)>("open")(
        log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        next_write(fd, fault, std::strlen(fault));
        close(fd);
    }
    errno = saved;
}

// Whether this call is the one interrupted, the next one going through.
bool interrupt(const char* what) {
    interrupted = !interrupted;
    if (interrupted)
        note(what);
    return interrupted;
}

template <class Open> int open_file(const char* path, Open next_open) {
    const bool district = is_district_file(path);
    if (district) {
        ++opens;
        if (fails("open")) {
            note("open EACCES\n");
            errno = EACCES;
            return -1;
        }
    }
    const int fd = next_open();
    if (fd >= 0 && district) {
        district_fd = fd;
        if (fails("read"))
            failing_fd = fd;
    }
    return fd;
}

// Whether this write is the one that fails.
bool fails_once(const void* buf, size_t n) {
    const char word[] = "failed-write ";
    const char* fault = std::getenv("VALIARV_FAIL");
    if (write_failed || fault == nullptr || std::strncmp(fault, word, sizeof word - 1) != 0)
        return false;
    const char* text = fault + sizeof word - 1;
    const size_t length = std::strlen(text);
    write_failed = n >= length && std::memcmp(buf, text, length) == 0;
    return write_failed;
}

} // namespace

// The program opens its file with open(2), or with openat(2) in its folder.
extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return open_file(
        path, [&] { return next<int (*)(const char*, int, ...)>("open")(path, flags, mode); });
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return open_file(path, [&] {
        return next<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
    });
}

extern "C" ssize_t read(int fd, void* buf, size_t n) {
    if (fd >= 0 && fd == district_fd && fault_is("interrupted-read") && interrupt("read EINTR\n")) {
        errno = EINTR;
        return -1;
    }
    if (fd >= 0 && fd == failing_fd) {
        if (allowed <= 0) {
            note("read EIO\n");
            errno = EIO;
            return -1;
        }
        if (static_cast<long long>(n) > allowed)
            n = static_cast<size_t>(allowed);
    }
    const ssize_t got = next_read(fd, buf, n);
    if (fd >= 0 && fd == failing_fd && got > 0)
        allowed -= got;
    return got;
}

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    if (fd != STDOUT_FILENO && !(fd == STDERR_FILENO && fault_is("partial-write")))
        return next_write(fd, buf, n);
    if (fd == STDOUT_FILENO && fails_once(buf, n)) {
        note("write EIO\n");
        errno = EIO;
        return -1;
    }
    if (fault_is("interrupted-write") && interrupt("write EINTR\n")) {
        errno = EINTR;
        return -1;
    }
    size_t taken = n;
    if (fault_is("partial-write") && n >= 2) {
        in_part[fd] = !in_part[fd];
        if (in_part[fd])
            taken = n / 2;
    }
    const ssize_t got = next_write(fd, buf, taken);
    if (got >= 0 && static_cast<size_t>(got) < n) {
        char what[64];
        std::snprintf(what, sizeof what, "write %zd of %zu\n", got, n);
        note(what);
    }
    return got;
}
