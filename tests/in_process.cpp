// The program's own code (main.cpp, its main renamed, and the reader) run in
// this process on the fuzz targets' memory platform, on the property test's
// district files and under what that platform can make happen: short reads,
// a screen, a file changed between the passes, an open, a read or a write
// that fails, once or for good. What it writes to stdout and stderr, and its
// status, must be the model's (tests/model.h). Without a process to start
// for each file, it tries thousands of files a second.
//
// RC_PARAMS sets the seed and the number of cases, e.g.
//   RC_PARAMS="seed=1 max_success=20000" valiarv_in_process

#include "../fuzz/memory_platform.h"
#include "excerpt.h"
#include "generators.h"
#include "model.h"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

int valiarv_main();

namespace {

using namespace std::string_literals;
using rc::Gen;
namespace gen = rc::gen;

// What the program meets beside its file, as drawn: positions are raw
// numbers, which `position` makes a byte of the file they fall in.
struct Setting {
    bool screen = false;
    bool err_screen = false;
    std::vector<std::size_t> reads; // the most that each read brings, in turn; 0 as asked
    // The file at the second open: the same, its first `cut` bytes, the
    // whole where the first open found its first `cut` bytes, the bytes
    // after the first `cut`, or another file.
    enum Change { same, cut_short, grown, tail, other } change = same;
    std::uint32_t cut = 0;
    Fault::Kind fault = Fault::none;
    int open_nr = 1;
    std::uint32_t at = 0;
    bool for_good = false;
};

const char* const change_names[] = {"the same", "cut short", "grown", "its tail", "another"};
const char* const fault_names[] = {"none", "an open", "a read", "a write"};

void showValue(const Setting& s, std::ostream& os) {
    os << (s.screen ? "a screen" : "not a screen") << "; stderr "
       << (s.err_screen ? "a screen" : "not a screen") << "; reads";
    if (s.reads.empty())
        os << " as asked";
    for (const std::size_t r : s.reads)
        os << " " << r;
    os << "; the second open's file " << change_names[s.change] << " (cut drawn " << s.cut
       << "); fault " << fault_names[s.fault] << " of open " << s.open_nr << " (at drawn " << s.at
       << (s.for_good ? "), for good" : "), once");
}

// A byte of a file of these bytes, from a raw number: any, right after a
// line feed or one byte around it, around a boundary of the buffer, or one
// of the first few (within the byte-order mark).
std::size_t position(std::uint32_t raw, const std::string& bytes) {
    const std::uint32_t r = raw / 4;
    std::size_t at = 0;
    switch (raw % 4) {
    case 0:
        at = r;
        break;
    case 1: {
        const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        std::size_t k = lines == 0 ? 0 : r / 3 % lines;
        std::size_t lf = std::string::npos;
        while (k-- + 1 > 0)
            lf = bytes.find('\n', lf + 1);
        at = (lf == std::string::npos ? bytes.size() : lf + 1) + r % 3;
        at = at > 0 ? at - 1 : 0;
        break;
    }
    case 2:
        at = (r % 3 + 1) * buffer_size + r / 3 % 9 - 4;
        break;
    default:
        at = r % 5;
    }
    return at % (bytes.size() + 1);
}

Gen<Setting> setting_gen() {
    const auto read_size = gen::weightedOneOf<std::size_t>({
        {3, gen::element<std::size_t>(1, 2, 3)},
        {2, gen::inRange<std::size_t>(1, 17)},
        {2, gen::inRange<std::size_t>(buffer_size - 3, buffer_size + 4)},
        {2, gen::inRange<std::size_t>(1, 3 * buffer_size)},
        {1, gen::just(std::size_t{0})},
    });
    const auto reads = gen::weightedOneOf<std::vector<std::size_t>>({
        {6, gen::just(std::vector<std::size_t>{})},
        {4, gen::mapcat(gen::inRange(1, 5),
                        [read_size](int n) {
                            return gen::container<std::vector<std::size_t>>(
                                static_cast<std::size_t>(n), read_size);
                        })},
    });
    return gen::apply(
        [](bool screen, bool err_screen, const std::vector<std::size_t>& r, Setting::Change change,
           std::uint32_t cut, Fault::Kind fault, int open_nr, std::uint32_t at, bool for_good) {
            Setting s;
            s.screen = screen;
            s.err_screen = err_screen;
            s.reads = r;
            s.change = change;
            s.cut = cut;
            s.fault = fault;
            s.open_nr = open_nr;
            s.at = at;
            s.for_good = for_good;
            return s;
        },
        gen::arbitrary<bool>(), gen::arbitrary<bool>(), reads,
        gen::weightedOneOf<Setting::Change>({
            {12, gen::just(Setting::same)},
            {2, gen::just(Setting::cut_short)},
            {1, gen::just(Setting::grown)},
            {1, gen::just(Setting::tail)},
            {2, gen::just(Setting::other)},
        }),
        gen::arbitrary<std::uint32_t>(),
        gen::weightedOneOf<Fault::Kind>({
            {6, gen::just(Fault::none)},
            {2, gen::just(Fault::open)},
            {4, gen::just(Fault::read)},
            {4, gen::just(Fault::write)},
        }),
        gen::element(1, 2), gen::arbitrary<std::uint32_t>(), gen::arbitrary<bool>());
}

} // namespace

RC_GTEST_PROP(InProcess, ReportIsTheModels, ()) {
    const Setting s = *setting_gen();
    const std::string bytes = bytes_of(*district_file_gen(!s.reads.empty()));
    std::string other;
    if (s.change == Setting::other)
        other = bytes_of(*district_file_gen(!s.reads.empty()));
    // Text mode as on Windows, which the program leaves for a UTF-16 file to
    // do its work on the text itself. Drawn last, so that a seed's files and
    // settings are as they were.
    const bool text_mode = *gen::weightedOneOf<bool>({{2, gen::just(false)}, {1, gen::just(true)}});

    memory_platform::Setup setup;
    Circumstances c;
    c.buffer = VALIARV_BUFFER_SIZE;
    setup.screen = c.screen = s.screen;
    setup.err_screen = s.err_screen;
    if (s.err_screen)
        c.looked_for = "memory:M:\\Ulvikand\\VRSK\\Harjutused\\ValiArv.txt";
    setup.text_mode = c.text_mode = text_mode;
    setup.reads = s.reads;
    // Reads of a few bytes each, in turn over a long file, would cost each
    // file seconds: there one read in each round brings what is asked.
    if (std::max(bytes.size(), other.size()) > 4096 && !s.reads.empty() &&
        std::all_of(s.reads.begin(), s.reads.end(),
                    [](std::size_t r) { return r > 0 && r < 4096; }))
        setup.reads.push_back(0);
    const std::size_t cut = position(s.cut, bytes);
    switch (s.change) {
    case Setting::same:
        setup.file[0] = setup.file[1] = bytes;
        break;
    case Setting::cut_short:
        setup.file[0] = bytes;
        setup.file[1] = bytes.substr(0, cut);
        break;
    case Setting::grown:
        setup.file[0] = bytes.substr(0, cut);
        setup.file[1] = bytes;
        break;
    case Setting::tail:
        setup.file[0] = bytes.substr(0, cut);
        setup.file[1] = bytes.substr(cut);
        break;
    case Setting::other:
        setup.file[0] = bytes;
        setup.file[1] = other;
        break;
    }
    if (s.change != Setting::same)
        c.second = setup.file[1];

    // A write to fail: one of the first, or any of about as many as the
    // program makes, an echo and an entry for each line and the headings.
    std::size_t at = 0;
    if (s.fault == Fault::read)
        at = position(s.at, setup.file[s.open_nr - 1]);
    else if (s.fault == Fault::write) {
        const auto lines =
            static_cast<std::size_t>(std::count(setup.file[0].begin(), setup.file[0].end(), '\n'));
        at = s.at % 4 == 0 ? s.at / 4 % 4 : s.at / 4 % (2 * lines + 4);
    }
    const memory_platform::Setup::Fault faults[] = {
        memory_platform::Setup::none, memory_platform::Setup::open, memory_platform::Setup::read,
        memory_platform::Setup::write};
    setup.fault = faults[s.fault];
    c.fault.kind = s.fault;
    c.fault.why = s.fault == Fault::open   ? memory_platform::open_fails_because
                  : s.fault == Fault::read ? memory_platform::read_fails_because
                                           : "";
    setup.open_nr = c.fault.open_nr = s.open_nr;
    setup.at = c.fault.at = at;
    setup.for_good = c.fault.for_good = s.for_good;

    // What the drawing came to, told with a failure.
    std::ostringstream what;
    what << "the first open's file " << setup.file[0].size() << " bytes, the second's "
         << setup.file[1].size() << (s.change == Setting::same ? " (the same)" : "") << "; stdout "
         << (s.screen ? "a screen" : "not a screen") << "; stderr "
         << (s.err_screen ? "a screen" : "not a screen") << (text_mode ? "; text mode" : "")
         << "; reads";
    if (setup.reads.empty())
        what << " as asked";
    for (const std::size_t r : setup.reads)
        what << " " << r;
    what << "; fault: " << fault_names[s.fault];
    if (s.fault == Fault::open || s.fault == Fault::read)
        what << " of open " << s.open_nr;
    if (s.fault == Fault::read)
        what << ", after " << at << " bytes";
    if (s.fault == Fault::write)
        what << ", write " << at;
    if (s.fault != Fault::none)
        what << (s.for_good ? ", for good" : ", once");
    what << "\n";

    memory_platform::start(setup);
    int status = 0;
    try {
        status = valiarv_main();
    } catch (const std::logic_error& e) {
        RC_FAIL(what.str() + e.what());
    }
    const Report want = model_report(setup.file[0], c);

    RC_TAG(fault_names[s.fault], want.status == 0 ? "report" : "a message");
    std::string failure;
    if (memory_platform::out() != want.out)
        failure += difference("stdout", memory_platform::out(), want.out);
    if (memory_platform::err() != want.err)
        failure += difference("stderr", memory_platform::err(), want.err);
    if (status != want.status)
        failure += "status " + std::to_string(status) + ", the model's " +
                   std::to_string(want.status) + "\n";
    if (!failure.empty())
        RC_FAIL(what.str() + failure);
}

int main(int argc, char** argv) {
    // Files of 64 KiB and more come and go by the thousand: kept in the heap
    // rather than mapped and unmapped each time, they cost half the time.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
