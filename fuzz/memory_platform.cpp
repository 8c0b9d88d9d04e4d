// valiarv on a platform in memory: platvorm.h for the fuzz targets, as
// memory_platform.h sets it up. Whatever the program does that no platform
// would let pass, it stops at: an open of any other path, a read of a file
// it never opened or has closed, a read with no room for a byte.

#include "memory_platform.h"

#include "../platvorm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace std::string_literals;

namespace {

memory_platform::Setup setup;

struct OpenFile {
    const std::string* bytes;
    std::size_t at = 0; // the next byte to read
    bool open = true;
    bool failed = false; // a read of it has failed
    int ends = 0;        // reads that found its end
};

std::vector<OpenFile> files; // by descriptor, from 3
std::size_t reads = 0;
std::size_t writes = 0;
std::string out_bytes, err_bytes;
const char* why = nullptr; // of the last failure

// Thrown: a fuzz target ends there as at an abort, and a property test
// fails the case and goes on to make it smaller.
[[noreturn]] void wrong(const char* what) {
    throw std::logic_error("the program "s + what);
}

const char fixed_path[] = "M:\\Ulvikand\\VRSK\\Harjutused\\ValiArv.txt";

bool write_to(std::string& stream, std::string_view bytes) {
    const std::size_t n = writes++;
    if (setup.fault == memory_platform::Setup::write &&
        (n == setup.at || (setup.for_good && n > setup.at))) {
        return false;
    }
    stream += bytes;
    return true;
}

} // namespace

namespace memory_platform {

const char* const open_fails_because = "faili pole";
const char* const read_fails_because = "ei saa lugeda";

void start(const Setup& s) {
    setup = s;
    why = nullptr;
    files.clear();
    reads = writes = 0;
    out_bytes.clear();
    err_bytes.clear();
}

const std::string& out() {
    return out_bytes;
}

const std::string& err() {
    return err_bytes;
}

} // namespace memory_platform

// Not a path of any system, so that no other platform's is taken for it.
std::string failitee(std::string_view windowsi_tee) {
    return "memory:" + std::string(windowsi_tee);
}

int ava_fail(const std::string& tee) {
    if (tee != failitee(fixed_path))
        wrong("opened a file other than its own");
    const int nr = static_cast<int>(files.size()) + 1;
    files.push_back({&setup.file[nr == 1 ? 0 : 1]});
    if (setup.fault == memory_platform::Setup::open &&
        (nr == setup.open_nr || (setup.for_good && nr > setup.open_nr))) {
        files.back().open = false;
        why = memory_platform::open_fails_because;
        return -1;
    }
    return nr + 2;
}

std::ptrdiff_t loe_failist(int fail, char* baidid, std::size_t kuni) {
    const auto nr = static_cast<std::size_t>(fail - 2);
    if (fail < 3 || nr > files.size() || !files[nr - 1].open)
        wrong("read a file that is not open");
    if (baidid == nullptr || kuni == 0)
        wrong("read into no room");
    OpenFile& f = files[nr - 1];
    const bool failing = setup.fault == memory_platform::Setup::read &&
                         static_cast<int>(nr) == setup.open_nr && (!f.failed || setup.for_good);
    if (failing && f.at >= setup.at) {
        f.failed = true;
        why = memory_platform::read_fails_because;
        return -1;
    }
    std::size_t n = std::min(kuni, f.bytes->size() - f.at);
    if (failing)
        n = std::min(n, setup.at - f.at);
    if (!setup.reads.empty()) {
        const std::size_t most = setup.reads[reads++ % setup.reads.size()];
        if (most > 0)
            n = std::min(n, most);
    }
    // A program that reads on at the end would hang the run.
    if (n == 0 && ++f.ends > 1000)
        wrong("read on at the end of its file");
    std::memcpy(baidid, f.bytes->data() + f.at, n);
    f.at += n;
    return static_cast<std::ptrdiff_t>(n);
}

int loe_baite(int fail) {
    const auto nr = static_cast<std::size_t>(fail - 2);
    if (fail < 3 || nr > files.size() || !files[nr - 1].open)
        wrong("left the text mode of a file that is not open");
    return setup.text_mode ? 1 : 0;
}

std::string pohjus() {
    if (why == nullptr)
        wrong("asked why an open or a read failed when none had");
    return why;
}

void sulge_fail(int fail) {
    const auto nr = static_cast<std::size_t>(fail - 2);
    if (fail < 3 || nr > files.size() || !files[nr - 1].open)
        wrong("closed a file that is not open");
    files[nr - 1].open = false;
}

bool valjund_on_ekraan() {
    return setup.screen;
}

bool veavoog_on_ekraan() {
    return setup.err_screen;
}

bool kirjuta(std::string_view baidid) {
    return write_to(out_bytes, baidid);
}

// A screen here shows the bytes as they are.
bool kirjuta_tekst(std::FILE* voog, std::string_view tekst) {
    if (voog != stdout && voog != stderr)
        wrong("wrote its text to a stream other than stdout and stderr");
    return write_to(voog == stdout ? out_bytes : err_bytes, tekst);
}

// No window.
int hoia_akent(int staatus) {
    return staatus;
}
