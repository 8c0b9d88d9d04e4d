// Preloaded into the program by the tests: makes one open of the district
// file fail, or every read of it, as a permission or a failing disk would.
// VALIARV_FAIL is "open N" or "read N", for the Nth open of the file.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int opens = 0;
int failing_fd = -1;

bool is_district_file(const char* path) {
    const char name[] = "ValiArv.txt";
    const std::size_t n = std::strlen(path);
    return n >= sizeof name - 1 && std::strcmp(path + n - (sizeof name - 1), name) == 0;
}

bool fails(const char* what) {
    const char* fault = std::getenv("VALIARV_FAIL");
    char word[8];
    int n = 0;
    return fault != nullptr && std::sscanf(fault, "%7s %d", word, &n) == 2 &&
           std::strcmp(word, what) == 0 && n == opens;
}

template <class F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

FILE* open_file(const char* which, const char* path, const char* mode) {
    const bool district = is_district_file(path);
    if (district) {
        ++opens;
        if (fails("open")) {
            errno = EACCES;
            return nullptr;
        }
    }
    FILE* f = next<FILE* (*)(const char*, const char*)>(which)(path, mode);
    if (f != nullptr && district && fails("read"))
        failing_fd = fileno(f);
    return f;
}

} // namespace

extern "C" FILE* fopen(const char* path, const char* mode) {
    return open_file("fopen", path, mode);
}

extern "C" FILE* fopen64(const char* path, const char* mode) {
    return open_file("fopen64", path, mode);
}

extern "C" ssize_t read(int fd, void* buf, size_t n) {
    if (fd >= 0 && fd == failing_fd) {
        errno = EIO;
        return -1;
    }
    return next<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}
