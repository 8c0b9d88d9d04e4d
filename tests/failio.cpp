// Preloaded into the program by the tests: makes one open of the district
// file fail, or its reads, as a permission or a failing disk would.
// VALIARV_FAIL is "open N" or "read N [AFTER]", for the Nth open of the
// file: its reads fail once they have brought AFTER bytes (0 by default).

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
long long allowed = 0; // bytes that the failing descriptor still brings

bool is_district_file(const char* path) {
    const char name[] = "ValiArv.txt";
    const std::size_t n = std::strlen(path);
    return n >= sizeof name - 1 && std::strcmp(path + n - (sizeof name - 1), name) == 0;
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

int open_file(const char* path, int flags, mode_t mode) {
    const bool district = is_district_file(path);
    if (district) {
        ++opens;
        if (fails("open")) {
            errno = EACCES;
            return -1;
        }
    }
    const int fd = next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
    if (fd >= 0 && district && fails("read"))
        failing_fd = fd;
    return fd;
}

} // namespace

// The program opens its file with open(2) alone.
extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return open_file(path, flags, mode);
}

extern "C" ssize_t read(int fd, void* buf, size_t n) {
    if (fd >= 0 && fd == failing_fd) {
        if (allowed <= 0) {
            errno = EIO;
            return -1;
        }
        if (static_cast<long long>(n) > allowed)
            n = static_cast<size_t>(allowed);
    }
    const ssize_t got = next<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
    if (fd >= 0 && fd == failing_fd && got > 0)
        allowed -= got;
    return got;
}
