// The fuzz target, for libFuzzer: runs the program's main (main.cpp, its
// `main` renamed) in this process on the memory platform, and aborts when
// what it wrote or its status is not the model's (tests/model.h). An input
// is eight control bytes, then the file:
//   0     1: stdout is a screen;
//         6: the file at the second open: 0 the same, 2 cut to `cut` bytes,
//            4 the bytes after the first `cut` (which the first open finds),
//            6 all of them (the first open finding the first `cut`);
//         0x18: the fault: 0 none, 8 an open, 0x10 the reads, 0x18 a write;
//         0x20: it stays (a write's, once it comes); 0x40: of the second open;
//         0x80: stderr is a screen
//   1, 2  where it comes (little-endian): the bytes that the open brings
//         before its reads fail, modulo the file's size + 1; which write
//         fails, from 0, modulo 1024
//   3, 4  `cut` (15 bits), modulo the file's size + 1; 4's 0x80: the file was
//         open in text mode, as on Windows
//   5-7   the most that each read brings, in turn; 0 as much as asked
// Missing control bytes are 0.

#include "../platvorm.h"
#include "../tests/excerpt.h"
#include "../tests/model.h"
#include "memory_platform.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int valiarv_main();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t control[8] = {};
    const std::size_t n = std::min(size, sizeof control);
    std::copy(data, data + n, control);
    const std::string bytes(reinterpret_cast<const char*>(data) + n, size - n);
    const std::size_t where = control[1] | std::size_t{control[2]} << 8;
    const std::size_t cut =
        (control[3] | std::size_t{control[4] & 0x7Fu} << 8) % (bytes.size() + 1);

    memory_platform::Setup s;
    Circumstances c;
    c.buffer = VALIARV_BUFFER_SIZE;
    s.screen = c.screen = (control[0] & 1) != 0;
    s.err_screen = (control[0] & 0x80) != 0;
    if (s.err_screen)
        c.looked_for = failitee("M:\\Ulvikand\\VRSK\\Harjutused\\ValiArv.txt");
    s.text_mode = c.text_mode = (control[4] & 0x80) != 0;
    const int change = control[0] >> 1 & 3;
    s.file[0] = change >= 2 ? bytes.substr(0, cut) : bytes;
    s.file[1] = change == 1 ? bytes.substr(0, cut) : change == 2 ? bytes.substr(cut) : bytes;
    if (change != 0)
        c.second = s.file[1];
    s.open_nr = c.fault.open_nr = (control[0] & 0x40) != 0 ? 2 : 1;
    s.for_good = c.fault.for_good = (control[0] & 0x20) != 0;
    switch (control[0] >> 3 & 3) {
    case 1:
        s.fault = memory_platform::Setup::open;
        c.fault.kind = Fault::open;
        c.fault.why = memory_platform::open_fails_because;
        break;
    case 2:
        s.fault = memory_platform::Setup::read;
        c.fault.kind = Fault::read;
        c.fault.why = memory_platform::read_fails_because;
        s.at = c.fault.at = where % (s.file[s.open_nr - 1].size() + 1);
        break;
    case 3:
        s.fault = memory_platform::Setup::write;
        c.fault.kind = Fault::write;
        s.at = c.fault.at = where % 1024;
        break;
    }
    s.reads.assign(control + 5, control + 8);

    memory_platform::start(s);
    const int status = valiarv_main();
    const Report want = model_report(s.file[0], c);

    std::string finding;
    if (memory_platform::out() != want.out)
        finding += difference("stdout", memory_platform::out(), want.out);
    if (memory_platform::err() != want.err)
        finding += difference("stderr", memory_platform::err(), want.err);
    if (status != want.status)
        finding += "status " + std::to_string(status) + ", the model's " +
                   std::to_string(want.status) + "\n";
    if (!finding.empty()) {
        std::fprintf(stderr, "%s", finding.c_str());
        std::abort();
    }
    return 0;
}
