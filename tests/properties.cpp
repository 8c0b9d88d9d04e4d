// The program's report against the model's (tests/model.h) on district files
// that RapidCheck makes: the files people write, and those where a reader
// that cuts its input into 64 KiB buffers would go wrong.
//
// RC_PARAMS sets the seed and the number of cases, e.g.
//   RC_PARAMS="seed=1 max_success=5000" valiarv_properties
// Options point it at another build of the program, as for valiarv_tests:
//   --program=FILE  --runner=FILE  --drive=DIR  --line-end=crlf

#include "excerpt.h"
#include "model.h"
#include "process.h"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <signal.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

fs::path drive = VALIARV_DRIVE;
bool windows = false;
fs::path district_file;

// The program reads its file a buffer of this many bytes at a time.
const std::size_t buffer_size = 65536;

// A file is made of pieces, so that it shrinks by whole lines and runs, and
// shows as a few of them, not as its megabytes.
struct Piece {
    enum Kind { Text, Run, Pad } kind = Text;
    std::string text;      // Text: these bytes
    char fill = ' ';       // Run, Pad: of this byte; 'L' pads with lines of "1 2 1"
    std::size_t count = 0; // Run: this many
    int delta = 0;         // Pad: up to this far from the next multiple of the buffer,
    bool in_line = false;  // counted from the file's start or from the line's
};

struct DistrictFile {
    std::vector<Piece> pieces;
};

// A pad of whole lines ends in a line feed exactly where it must. Its lines
// are long, so that their echo costs few writes.
std::string pad_of(char fill, std::size_t n) {
    if (fill != 'L')
        return std::string(n, fill);
    const std::string line = "1 2 1" + std::string(1018, ' ') + "\n";
    std::string s;
    while (n - s.size() >= 2 * line.size())
        s += line;
    if (n - s.size() >= 6)
        s += "1 2 1" + std::string(n - s.size() - 6, ' ') + "\n";
    return s + std::string(n - s.size(), ' ');
}

// Each piece's bytes, laid out from the file's start.
std::vector<std::string> laid_out(const DistrictFile& f) {
    std::vector<std::string> parts;
    std::size_t at = 0, line_start = 0;
    for (const Piece& p : f.pieces) {
        std::string s;
        if (p.kind == Piece::Text)
            s = p.text;
        else if (p.kind == Piece::Run)
            s = std::string(p.count, p.fill);
        else {
            // A long line comes in parts of a buffer from its start.
            const std::size_t from = p.in_line ? line_start : 0;
            std::size_t target = from + ((at - from) / buffer_size + 1) * buffer_size + p.delta;
            if (target < at)
                target += buffer_size;
            s = pad_of(p.fill, target - at);
        }
        at += s.size();
        const std::size_t lf = s.rfind('\n');
        if (lf != std::string::npos)
            line_start = at - s.size() + lf + 1;
        parts.push_back(std::move(s));
    }
    return parts;
}

std::string bytes_of(const DistrictFile& f) {
    std::string s;
    for (const std::string& part : laid_out(f))
        s += part;
    return s;
}

// How RapidCheck shows a file: its size, then each piece at its offset,
// short texts escaped and long runs counted.
void showValue(const DistrictFile& f, std::ostream& os) {
    const std::vector<std::string> parts = laid_out(f);
    std::size_t at = 0;
    for (const std::string& p : parts)
        at += p.size();
    os << at << " bytes:";
    at = 0;
    for (const std::string& p : parts) {
        os << "\n  @" << at << " ";
        std::size_t same = 0;
        while (same < p.size() && p[same] == p[0])
            ++same;
        if (p.size() > 64 && same > 16) {
            os << same << " x \"" << escaped(p.substr(0, 1)) << "\"";
            if (same < p.size())
                os << " then " << excerpt(p.substr(same), 0) << " (" << p.size() - same
                   << " bytes)";
        } else if (p.size() > 64)
            os << excerpt(p, 0) << " (" << p.size() << " bytes)";
        else
            os << "\"" << escaped(p) << "\"";
        at += p.size();
    }
}

using rc::Gen;
namespace gen = rc::gen;

Gen<std::string> digits(int least, int most) {
    return gen::mapcat(gen::inRange(least, most + 1), [](int n) {
        return gen::container<std::string>(static_cast<std::size_t>(n), gen::inRange('0', ':'));
    });
}

// The magnitudes where an integer reader's limits are: 2^31, 2^32, 2^64,
// nine digits and ten, nineteen and twenty. `fits`: only those of 32 bits.
Gen<std::string> magnitude(bool fits) {
    const auto small = gen::map(gen::inRange(0, 1000), [](int n) { return std::to_string(n); });
    if (fits)
        return gen::weightedOneOf<std::string>({
            {10, small},
            {4, gen::element<std::string>("2147483647", "999999999", "1000000000", "21474836",
                                          "21474837", "4294967", "65536")},
            {2, digits(1, 9)},
        });
    return gen::weightedOneOf<std::string>({
        {10, small},
        {6, gen::element<std::string>(
                "2147483647", "2147483648", "2147483649", "4294967295", "4294967296", "4294967297",
                "999999999", "1000000000", "9999999999", "99999999999", "21474836", "21474837",
                "9223372036854775807", "9223372036854775808", "18446744073709551615",
                "18446744073709551616", "18446744078004518912", "100000000000000000000")},
        {3, digits(1, 25)},
        // Past 2^64 by a little: what a 64-bit value that wraps takes for small.
        {2, gen::element<std::string>("18446744073709551616", "18446744073709551617",
                                      "18446744073709551716", "36893488147419103232",
                                      "184467440737095516160")},
    });
}

// A sign, leading zeros and a magnitude.
Gen<std::string> integer(bool fits) {
    return gen::weightedOneOf<std::string>({
        {1, gen::element<std::string>("-2147483648", "-0000000002147483648", "+2147483647")},
        {12, gen::apply(
                 [](const std::string& sign, int zeros, const std::string& m) {
                     return sign + std::string(static_cast<std::size_t>(zeros), '0') + m;
                 },
                 gen::weightedOneOf<std::string>(
                     {{12, gen::just(""s)}, {2, gen::just("-"s)}, {2, gen::just("+"s)}}),
                 gen::weightedOneOf<int>({{12, gen::just(0)}, {3, gen::inRange(1, 13)}}),
                 magnitude(fits))},
    });
}

Gen<std::string> number_of(int least, int most) {
    return gen::map(gen::inRange(least, most + 1), [](int n) { return std::to_string(n); });
}

Gen<std::string> blank() {
    return gen::weightedOneOf<std::string>({
        {12, gen::just(" "s)},
        {3, gen::element<std::string>("\t", "  ", " \t ", "\r")},
        {1, gen::element<std::string>("\v", "\f", "\r\r")},
    });
}

// What is no part of an integer or of white space: other ASCII, bytes of
// 0x80 and above, a NUL, Ctrl-Z, a lone sign, a mark in the middle.
Gen<std::string> junk() {
    return gen::element<std::string>("x", ".", ",", "\xff", "\x80", "\xe4", "\xa0", "-", "+", "\0"s,
                                     "\x1a", "1.5", "0x1", "e5", "--1", "+-1", "\xef\xbb\xbf",
                                     "\xc3\xa4");
}

Gen<std::string> line_end(bool clean) {
    if (clean)
        return gen::weightedOneOf<std::string>({
            {12, gen::just("\n"s)},
            {4, gen::just("\r\n"s)},
            {1, gen::element<std::string>("\r\r\n", " \n", "\t\r\n")},
        });
    return gen::weightedOneOf<std::string>({
        {12, gen::just("\n"s)},
        {4, gen::just("\r\n"s)},
        {1, gen::element<std::string>("", "\r", "\r\r\n", " \n", "\t\r\n")},
    });
}

// A district line as people write it; unless `clean`, sometimes with a
// fault in it.
Gen<std::string> line(bool clean) {
    const auto voters = gen::weightedOneOf<std::string>({
        {12, number_of(1, 2000)},
        {1, number_of(-2000, 0)},
        {3, integer(clean)},
    });
    const auto voted = gen::weightedOneOf<std::string>({
        {12, number_of(0, 2000)},
        {1, number_of(-2000, 0)},
        {3, integer(clean)},
    });
    const auto three =
        gen::apply([](const std::string& lead, const std::string& n, const std::string& s1,
                      const std::string& v, const std::string& s2,
                      const std::string& m) { return lead + n + s1 + v + s2 + m; },
                   gen::weightedOneOf<std::string>({{10, gen::just(""s)}, {2, blank()}}),
                   gen::weightedOneOf<std::string>({{6, number_of(0, 100)}, {2, integer(clean)}}),
                   blank(), voters, blank(), voted);
    const auto ended = gen::apply([](const std::string& l, const std::string& e) { return l + e; },
                                  three, line_end(clean));
    if (clean)
        return ended;
    return gen::weightedOneOf<std::string>({
        {20, ended},
        // A fourth integer, or only two.
        {1, gen::apply([](const std::string& l, const std::string& s, const std::string& i,
                          const std::string& e) { return l + s + i + e; },
                       three, blank(), integer(false), line_end(false))},
        {1, gen::apply([](const std::string& n, const std::string& s, const std::string& v,
                          const std::string& e) { return n + s + v + e; },
                       integer(false), blank(), voters, line_end(false))},
        // A byte that does not belong, somewhere in the line.
        {3, gen::apply(
                [](const std::string& l, const std::string& j, std::size_t at,
                   const std::string& e) {
                    at %= l.size() + 1;
                    return l.substr(0, at) + j + l.substr(at) + e;
                },
                three, junk(), gen::arbitrary<std::size_t>(), line_end(false))},
        // Empty and blank lines.
        {1, gen::element<std::string>("\n", "\r\n", " \n", "\t \r\n")},
    });
}

Gen<Piece> text(Gen<std::string> g) {
    return gen::map(g, [](const std::string& s) {
        Piece p;
        p.text = s;
        return p;
    });
}

// Two districts whose eligible voters cancel: alone, a total of 0; with
// others, a small total and an overall percentage far past 32 bits.
Gen<std::string> cancelling() {
    return gen::apply(
        [](int n, const std::string& a, const std::string& b) {
            return "1 " + std::to_string(n) + " " + a + "\n2 -" + std::to_string(n) + " " + b +
                   "\n";
        },
        gen::inRange(1, 100), number_of(0, 2000),
        gen::element<std::string>("0", "1", "21474836", "20000000"));
}

// A run that makes a line longer than the buffer, or just about as long.
Gen<Piece> long_run(bool clean) {
    return gen::apply(
        [](char fill, std::size_t n) {
            Piece p;
            p.kind = Piece::Run;
            p.fill = fill;
            p.count = n;
            return p;
        },
        clean ? gen::element(' ', '\t', '\r') : gen::element(' ', '0', '\t', 'x', '\r'),
        gen::oneOf(gen::inRange<std::size_t>(buffer_size - 4, buffer_size + 5),
                   gen::inRange<std::size_t>(1, 3 * buffer_size)));
}

// Fill to just before, at or just after the next multiple of the buffer, so
// that what comes next (an integer, a sign, zeros, a CR, a line feed, the
// file's end) stands on the boundary.
Gen<Piece> pad() {
    return gen::apply(
        [](char fill, int delta, bool in_line) {
            Piece p;
            p.kind = Piece::Pad;
            p.fill = fill;
            p.delta = delta;
            p.in_line = in_line;
            return p;
        },
        gen::element('L', ' ', '0', '\t'), gen::inRange(-4, 5), gen::arbitrary<bool>());
}

// Half the files are clean, so that most of those give a report; the others
// have faults of every kind in them.
Gen<DistrictFile> district_file_gen() {
    return gen::mapcat(gen::arbitrary<bool>(), [](bool clean) {
        const auto piece =
            clean
                ? gen::weightedOneOf<Piece>({
                      {24, text(line(true))},
                      {1, text(cancelling())},
                      {3, pad()},
                      {1, long_run(true)},
                  })
                : gen::weightedOneOf<Piece>({
                      {24, text(line(false))},
                      {3, pad()},
                      {1, long_run(false)},
                      {2, text(integer(false))},
                      {1, text(gen::element<std::string>("-", "+", "000000", "\r", "\n", "\r\n"))},
                      {1, text(junk())},
                  });
        // The byte-order mark, or the start of one.
        return gen::apply(
            [](const std::string& mark, std::vector<Piece> pieces, bool at_boundary) {
                if (!mark.empty()) {
                    Piece m;
                    m.text = mark;
                    pieces.insert(pieces.begin(), m);
                }
                // The file's end at a boundary, or just before or after it.
                if (at_boundary) {
                    Piece end;
                    end.kind = Piece::Pad;
                    end.fill = "L L0"[pieces.size() % 4];
                    end.delta = static_cast<int>(pieces.size() % 5) - 2;
                    end.in_line = true;
                    pieces.push_back(end);
                }
                return DistrictFile{pieces};
            },
            gen::weightedOneOf<std::string>(
                {{15, gen::just(""s)},
                 {4, gen::just("\xef\xbb\xbf"s)},
                 {1, gen::element<std::string>("\xef", "\xef\xbb", "\xef\xbb\xbf\xef\xbb\xbf")}}),
            gen::scale(0.3, gen::container<std::vector<Piece>>(piece)),
            gen::weightedOneOf<bool>({{5, gen::just(false)}, {1, gen::just(true)}}));
    });
}

void put(const std::string& bytes) {
    std::ofstream f(district_file, std::ios::binary);
    f << bytes;
    RC_ASSERT(static_cast<bool>(f.flush()));
}

} // namespace

RC_GTEST_PROP(Property, ReportIsTheModels, ()) {
    const DistrictFile f = *district_file_gen();
    const std::string bytes = bytes_of(f);
    put(bytes);
    const Result got = run();
    const Report want = model_report(bytes, windows);
    // What the files came to, shown at the end: the report or which message.
    const std::string last = want.out.substr(want.out.rfind('\n', want.out.size() - 2) + 1);
    std::string tag = want.status == 0 ? "report"s : last;
    for (char& c : tag)
        if (c >= '0' && c <= '9')
            c = 'N';
    RC_TAG(tag);
    if (got.out != want.out) {
        std::size_t at = 0;
        while (at < got.out.size() && at < want.out.size() && got.out[at] == want.out[at])
            ++at;
        RC_FAIL("stdout differs from the model's at byte " + std::to_string(at) + " (of " +
                std::to_string(got.out.size()) + " and " + std::to_string(want.out.size()) +
                " bytes)\n  program: " + excerpt(got.out, at) +
                "\n  model:   " + excerpt(want.out, at));
    }
    RC_ASSERT(got.status == want.status);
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
        else {
            std::cerr << "valiarv_properties: unknown option " << a << "\n";
            return 2;
        }
    }
    district_file = drive / "Ulvikand" / "VRSK" / "Harjutused" / "ValiArv.txt";
    fs::create_directories(district_file.parent_path());
    return RUN_ALL_TESTS();
}
