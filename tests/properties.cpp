// The program's report against the model's (tests/model.h) on district files
// that RapidCheck makes: the files people write, and those where a reader
// that cuts its input into 64 KiB buffers would go wrong.
//
// RC_PARAMS sets the seed and the number of cases, e.g.
//   RC_PARAMS="seed=1 max_success=5000" valiarv_properties
// Options point it at another build of the program, as for valiarv_tests:
//   --program=FILE  --runner=FILE  --drive=DIR  --line-end=crlf  --deadline-scale=N
// and --part=I/N runs the program on the I-th of each N files only (I from
// 1), so that N processes share the files of one seed; once a file has
// failed, on every file that RapidCheck then tries.

#include "excerpt.h"
#include "generators.h"
#include "model.h"
#include "process.h"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

fs::path drive = VALIARV_DRIVE;
bool windows = false;
int part = 1, parts = 1;
bool failed = false;
fs::path district_file;

using rc::Gen;
namespace gen = rc::gen;

// How a file comes through a FIFO: in chunks, each read by the program
// before the next is written, so that its reads come short. The chunks end
// where `cuts` say, at any byte, around a buffer's boundary, or after the
// first byte or two of the mark.
struct Delivery {
    bool fifo = false;
    std::size_t first = 0; // the first chunk's size, 0 for any
    std::vector<std::uint32_t> cuts[2];
};

// Where a pass's chunks of a file of `size` bytes end.
std::vector<std::size_t> chunk_ends(const Delivery& d, int pass, std::size_t size) {
    std::vector<std::size_t> ends;
    if (d.first > 0)
        ends.push_back(d.first);
    for (const std::uint32_t r : d.cuts[pass]) {
        if (r % 2 == 0)
            ends.push_back((r / 2 % 3 + 1) * buffer_size + r / 6 % 9 - 4);
        else if (size > 0)
            ends.push_back(r / 2 % size);
    }
    ends.push_back(size);
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    ends.erase(
        std::remove_if(ends.begin(), ends.end(), [&](std::size_t e) { return e == 0 || e > size; }),
        ends.end());
    return ends;
}

void showValue(const Delivery& d, std::ostream& os) {
    if (!d.fifo) {
        os << "a regular file";
        return;
    }
    os << "through a FIFO, first chunk " << d.first << ", cuts";
    for (const auto& pass : d.cuts) {
        os << " {";
        for (const std::uint32_t r : pass)
            os << " " << r;
        os << " }";
    }
}

Gen<Delivery> delivery_gen(bool fifo, bool marked) {
    if (!fifo)
        return gen::just(Delivery{});
    const auto cuts = gen::mapcat(gen::inRange(0, 13), [](int n) {
        return gen::container<std::vector<std::uint32_t>>(
            static_cast<std::size_t>(n), gen::inRange<std::uint32_t>(0, 0xffffffff));
    });
    return gen::apply(
        [](std::size_t first, const std::vector<std::uint32_t>& a,
           const std::vector<std::uint32_t>& b) {
            Delivery d;
            d.fifo = true;
            d.first = first;
            d.cuts[0] = a;
            d.cuts[1] = b;
            return d;
        },
        gen::weightedOneOf<std::size_t>({{marked ? 1u : 3u, gen::just(std::size_t{0})},
                                         {marked ? 6u : 1u, gen::element<std::size_t>(1, 2)},
                                         {1, gen::just(std::size_t{3})}}),
        cuts, cuts);
}

// Whatever stands at the path goes: a file, a FIFO, or a folder that a row of
// the tables left when it was killed at its deadline.
void clear_path() {
    std::error_code e;
    fs::remove_all(district_file, e);
    RC_ASSERT(!e);
}

void put(const std::string& bytes) {
    clear_path();
    std::ofstream f(district_file, std::ios::binary);
    f << bytes;
    RC_ASSERT(static_cast<bool>(f.flush()));
}

// Writes each pass of the file into the FIFO at the path in its chunks. After
// each chunk it waits, a little at most, for the program to have read it.
// It ends with the program at the latest: the program need not open the
// file again, nor read it to its end, and one that stopped reading a pass
// still gets the next.
void feed(const Child& c, const std::string& bytes, const Delivery& d) {
    try {
        for (int pass = 0; pass < 2; ++pass) {
            const int w = open_for_program(c, district_file);
            std::size_t at = 0;
            for (const std::size_t end : chunk_ends(d, pass, bytes.size())) {
                if (!write_all(w, bytes.substr(at, end - at)))
                    break;
                at = end;
                int waiting = 1;
                for (int i = 0; i < 100 && waiting > 0; ++i)
                    if (ioctl(w, FIONREAD, &waiting) != 0 || waiting > 0)
                        usleep(50);
            }
            close(w);
        }
    } catch (const std::exception&) {
        // The program has ended.
    }
}

// The program on the file, as a regular file or through a FIFO.
Result run_on(const std::string& bytes, const Delivery& d) {
    if (!d.fifo) {
        put(bytes);
        return run();
    }
    clear_path();
    RC_ASSERT(mkfifo(district_file.c_str(), 0600) == 0);
    Child c = start({});
    std::thread writer(feed, std::cref(c), std::cref(bytes), std::cref(d));
    Result r = finish(c);
    writer.join();
    return r;
}

} // namespace

RC_GTEST_PROP(Property, ReportIsTheModels, ()) {
    // Only the Linux programs read a FIFO; the draw is made on every leg, so
    // that a seed makes the same files on each.
    const bool fifo = *gen::weightedOneOf<bool>({{9, gen::just(false)}, {1, gen::just(true)}});
    const DistrictFile f = *district_file_gen(fifo);
    const std::string bytes = bytes_of(f);
    Delivery d = *delivery_gen(fifo, bytes.find_first_of("\xef\xff\xfe") == 0);
    d.fifo = d.fifo && !windows;
    // Every file is drawn in every part, so that each part's files are the seed's.
    static long file = 0;
    if (!failed && file++ % parts != part - 1)
        return;
    const Result got = run_on(bytes, d);
    const Report want = model_report(bytes, windows);
    // What the files came to, shown at the end: the report or which message.
    const std::string last = want.out.substr(want.out.rfind('\n', want.out.size() - 2) + 1);
    std::string tag = want.status == 0 ? "report"s : last;
    for (char& c : tag)
        if (c >= '0' && c <= '9')
            c = 'N';
    RC_TAG(tag);
    std::string failure;
    if (got.out != want.out) {
        std::size_t at = 0;
        while (at < got.out.size() && at < want.out.size() && got.out[at] == want.out[at])
            ++at;
        failure = "stdout differs from the model's at byte " + std::to_string(at) + " (of " +
                  std::to_string(got.out.size()) + " and " + std::to_string(want.out.size()) +
                  " bytes)\n  program: " + excerpt(got.out, at) +
                  "\n  model:   " + excerpt(want.out, at);
    } else if (got.status != want.status)
        failure =
            "status " + std::to_string(got.status) + ", the model's " + std::to_string(want.status);
    if (!failure.empty()) {
        failure += "\n  status " + std::to_string(got.status) + " after " +
                   std::to_string(got.seconds) + " s" +
                   (got.in_time ? "" : ", killed at its deadline") + "; stderr " +
                   excerpt(got.err, 0);
        // RapidCheck shows the smallest file as it runs it once more; a
        // failure that does not come again would be lost without this.
        static bool told = false;
        if (!told)
            std::cerr << "first failure, " << bytes.size() << " bytes"
                      << (d.fifo ? " through a FIFO" : "") << ": " << failure << "\n";
        told = true;
        failed = true;
        RC_FAIL(failure);
    }
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    signal(SIGPIPE, SIG_IGN);
    program = VALIARV_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const std::size_t eq = a.find('=');
        const std::string flag = a.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
        if (flag == "--program")
            program = value;
        else if (flag == "--runner")
            runner = value;
        else if (flag == "--drive")
            drive = value;
        else if (a == "--line-end=crlf")
            windows = true;
        else if (flag == "--part" && std::sscanf(value.c_str(), "%d/%d", &part, &parts) == 2 &&
                 part >= 1 && part <= parts)
            ;
        else if (flag == "--deadline-scale" &&
                 std::sscanf(value.c_str(), "%d", &deadline_scale) == 1 && deadline_scale >= 1)
            ;
        else {
            std::cerr << "valiarv_properties: unknown option " << a << "\n";
            return 2;
        }
    }
    take_own_drive(drive.parent_path(), VALIARV_DRIVES);
    // A Windows row's drive is the folder of the Wine that it was given.
    if (const std::string wine = given_resource("WINES"); !wine.empty())
        drive /= wine;
    district_file = drive / "Ulvikand" / "VRSK" / "Harjutused" / "ValiArv.txt";
    fs::create_directories(district_file.parent_path());
    const int status = RUN_ALL_TESTS();
    // Nothing is left at the path, a FIFO least of all, for whatever reads it next.
    fs::remove_all(district_file);
    return status;
}
