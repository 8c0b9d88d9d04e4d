// The district files of the property tests, as RapidCheck makes them: see
// generators.h.

#include "generators.h"

#include "excerpt.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>

using namespace std::string_literals;
using rc::Gen;
namespace gen = rc::gen;

namespace {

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

} // namespace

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
            std::size_t target = from + ((at - from) / f.boundary + 1) * f.boundary + p.delta;
            if (target < at)
                target += f.boundary;
            s = pad_of(p.fill, target - at);
        }
        at += s.size();
        // Only text and pads of lines hold a line feed; a run's search would
        // cost more than the rest of the file.
        const std::size_t lf =
            p.kind == Piece::Text || p.fill == 'L' ? s.rfind('\n') : std::string::npos;
        if (lf != std::string::npos)
            line_start = at - s.size() + lf + 1;
        parts.push_back(std::move(s));
    }
    return parts;
}

namespace {

// The text in UTF-16: each character of its UTF-8 a unit or a pair, a
// surrogate's three bytes a unit alone, and any other byte the character of
// its value.
std::string in_utf16(const std::string& text, bool big_endian) {
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const auto follows = [&](std::size_t n) {
            for (std::size_t k = 1; k < n; ++k)
                if (i + k >= text.size() || (b(k) & 0xC0) != 0x80)
                    return false;
            return true;
        };
        char32_t c = b(0);
        std::size_t n = 1;
        if (b(0) >= 0xC2 && b(0) < 0xE0 && follows(2)) {
            c = (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
            n = 2;
        } else if (b(0) >= 0xE0 && b(0) < 0xF0 && follows(3) && (b(0) > 0xE0 || b(1) >= 0xA0)) {
            c = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
            n = 3;
        } else if (b(0) >= 0xF0 && b(0) < 0xF4 && follows(4) && (b(0) > 0xF0 || b(1) >= 0x90)) {
            c = (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
            n = 4;
        }
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else
            units += static_cast<char16_t>(c);
        i += n;
    }
    std::string s;
    for (const char16_t u : units) {
        const auto high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        s += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return s;
}

} // namespace

std::string bytes_of(const DistrictFile& f) {
    std::string s;
    for (const std::string& part : laid_out(f))
        s += part;
    if (f.utf16 != 0)
        s = in_utf16(s, f.utf16 == 2) + f.odd;
    return s;
}

// How RapidCheck shows a file: its size, then each piece at its offset,
// short texts escaped and long runs counted.
void showValue(const DistrictFile& f, std::ostream& os) {
    const std::vector<std::string> parts = laid_out(f);
    std::size_t at = 0;
    for (const std::string& p : parts)
        at += p.size();
    if (f.utf16 != 0)
        os << "in UTF-16 " << (f.utf16 == 1 ? "LE" : "BE") << " with a last byte \""
           << escaped(f.odd) << "\", pads to " << f.boundary << ", its text of ";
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

namespace {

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

// An integer at a bound of 32 bits or one past it, with a sign or without,
// sometimes after zeros. `fits`: only those at a bound.
Gen<std::string> at_a_bound(bool fits) {
    const auto at = gen::element<std::string>("2147483647", "+2147483647", "-2147483648");
    const auto past = gen::weightedOneOf<std::string>({
        {1, gen::just("2147483648"s)},
        {4, gen::element<std::string>("+2147483648", "-2147483649")},
        {1, gen::element<std::string>("4294967296", "+4294967296", "-4294967296")},
    });
    return gen::apply(
        [](const std::string& v, int zeros) {
            const std::size_t digits = v.find_first_not_of("+-");
            return v.substr(0, digits) + std::string(static_cast<std::size_t>(zeros), '0') +
                   v.substr(digits);
        },
        fits ? at : gen::weightedOneOf<std::string>({{1, at}, {4, past}}),
        gen::weightedOneOf<int>({{4, gen::just(0)}, {1, gen::inRange(1, 10)}}));
}

// A sign, leading zeros and a magnitude.
Gen<std::string> integer_built(bool fits) {
    return gen::weightedOneOf<std::string>({
        {1, gen::element<std::string>("-2147483648", "-0000000002147483648", "+2147483647")},
        {fits ? 1u : 4u, at_a_bound(fits)},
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

// Each generator that others use is built once, and the function named for
// it gives it out: building one costs more than a draw from it, and many are
// used anew within each draw.
Gen<std::string> integer(bool fits) {
    static const Gen<std::string> built[] = {integer_built(false), integer_built(true)};
    return built[fits];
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
Gen<std::string> line_built(bool clean) {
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

Gen<std::string> line(bool clean) {
    static const Gen<std::string> built[] = {line_built(false), line_built(true)};
    return built[clean];
}

Gen<Piece> text(Gen<std::string> g) {
    return gen::map(g, [](const std::string& s) {
        Piece p;
        p.text = s;
        return p;
    });
}

// Two districts whose eligible voters cancel, or nearly: alone, a total of
// 0, or of a few voters and an overall percentage far past 32 bits.
Gen<std::string> cancelling() {
    return gen::apply(
        [](int n, int left, const std::string& a, const std::string& b) {
            return "1 " + std::to_string(n) + " " + a + "\n2 -" + std::to_string(n - left) + " " +
                   b + "\n";
        },
        gen::inRange(100, 1000), gen::element(0, 0, 1, 2, 7), number_of(0, 2000),
        gen::element<std::string>("0", "1", "21474836", "20000000", "2147483647"));
}

// A district whose percentage is at, or just past, a limit of 32 bits; its
// voters are near a limit too, so that they add up past it. Its number is
// sometimes at a limit too.
Gen<std::string> at_the_edge() {
    return gen::apply(
        [](const std::string& n, std::int64_t edge, int eligible, int off) {
            std::int64_t voted = edge * eligible / 100 + off;
            // The other sign of both may fit where this one does not.
            if (voted < INT32_MIN || voted > INT32_MAX) {
                eligible = -eligible;
                voted = -voted;
            }
            voted = std::clamp<std::int64_t>(voted, INT32_MIN, INT32_MAX);
            return n + " " + std::to_string(eligible) + " " + std::to_string(voted) + "\n";
        },
        // A list entry then has both of its integers at a limit.
        gen::weightedOneOf<std::string>(
            {{1, number_of(0, 100)},
             {2, gen::element<std::string>("-2147483648", "-2147483648", "-2147483647",
                                           "-1000000000", "2147483647", "1000000000")}}),
        gen::weightedOneOf<std::int64_t>({{3, gen::just(std::int64_t{INT32_MAX})},
                                          {3, gen::just(std::int64_t{INT32_MIN})},
                                          {1, gen::just(std::int64_t{INT32_MAX} + 1)},
                                          {1, gen::just(std::int64_t{INT32_MIN} - 1)}}),
        gen::weightedOneOf<int>(
            {{4, gen::just(100)}, {4, gen::just(-100)}, {2, gen::element(50, -50, 25, 1, 99)}}),
        gen::weightedOneOf<int>({{3, gen::just(0)}, {2, gen::element(-1, 1)}}));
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

// a + b, both in decimal.
std::string sum_of(const std::string& a, const std::string& b) {
    std::string s;
    int carry = 0;
    for (std::size_t i = 0; i < a.size() || i < b.size() || carry; ++i) {
        const int d = carry + (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) +
                      (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        s.insert(s.begin(), static_cast<char>('0' + d % 10));
        carry = d / 10;
    }
    return s;
}

// Some times 2^64 and a little: a value that wraps past 2^64 comes to the
// little, which fits.
Gen<std::string> wrapping() {
    return gen::apply(
        [](int times, const std::string& little) {
            std::string v = little;
            for (int i = 0; i < times; ++i)
                v = sum_of(v, "18446744073709551616");
            return v;
        },
        gen::weightedOneOf<int>({{3, gen::just(1)}, {2, gen::just(2)}, {1, gen::inRange(3, 10)}}),
        gen::weightedOneOf<std::string>(
            {{8, number_of(0, 1000)},
             {1, gen::element<std::string>("2147483647", "2147483648", "4294967296")}}));
}

// An integer that a buffer's boundary may cut at any of its digits: of 20
// digits or more, wrapping, far too large but with a small tail, or small
// with many zeros before it.
Gen<std::string> long_integer() {
    const auto zeros = [](int least, int most) {
        return gen::map(gen::inRange(least, most + 1),
                        [](int n) { return std::string(static_cast<std::size_t>(n), '0'); });
    };
    const auto joined = [](const std::string& a, const std::string& b) { return a + b; };
    const auto magnitude = gen::weightedOneOf<std::string>({
        {12, wrapping()},
        {2, digits(20, 25)},
        {5, gen::apply([](const std::string& lead, const std::string& z,
                          const std::string& tail) { return lead + z + tail; },
                       gen::element<std::string>("1", "2", "9", "42"), zeros(9, 20),
                       number_of(0, 1000))},
        {2, gen::apply(joined, zeros(10, 24), integer(true))},
    });
    return gen::apply(joined,
                      gen::weightedOneOf<std::string>(
                          {{10, gen::just(""s)}, {1, gen::just("-"s)}, {1, gen::just("+"s)}}),
                      magnitude);
}

// A line of one district with one thing of note in it, and where that thing
// is: a buffer's boundary is put at each of its bytes, or just around it.
struct Crossing {
    std::string head, thing, tail;
};

// `clean`: only things after which the line still holds three integers.
Gen<Crossing> crossing_built(bool clean) {
    const auto zeros_before = gen::apply(
        [](int zeros, const std::string& i) {
            const std::size_t digits = i.find_first_not_of("+-");
            return i.substr(0, digits) + std::string(static_cast<std::size_t>(zeros), '0') +
                   i.substr(digits);
        },
        gen::inRange(9, 25), integer(true));
    const auto signed_small =
        gen::apply([](const std::string& sign, const std::string& n) { return sign + n; },
                   gen::element<std::string>("-", "+"), number_of(0, 2000));
    const auto any_integer =
        clean ? gen::weightedOneOf<std::string>({
                    {3, integer(true)},
                    {3, at_a_bound(true)},
                    {3, signed_small},
                    {3, zeros_before},
                })
              : gen::weightedOneOf<std::string>({
                    {16, long_integer()},
                    {2, integer(false)},
                    {14, at_a_bound(false)},
                    {1, signed_small},
                    {4, gen::element<std::string>("-", "+")},
                    {1, gen::element<std::string>("--1", "+-1", "-+1", "- 1", "1-", "-x")},
                });
    const auto line_end_thing =
        clean ? gen::element<std::string>("\n", "\r\n", "\r\n", "\r\r\n", " \r\n", "\r \n", " \n")
              : gen::element<std::string>("\n", "\r\n", "\r\n", "\r\r\n", " \r\n", "\r", "\r \n",
                                          " \n", "x\n", "-\n", "0\n");
    // Eligible voters and voters who voted for a percentage of 2^31 - 1 or
    // -2^31, or one past them.
    const auto at_a_limit = gen::element<std::string>(
        "100 2147483647", "100 -2147483648", "-100 2147483647", "99 2126008811", "99 -2126008812");
    const auto past_a_limit = gen::element<std::string>(
        "-100 -2147483648", "50 1073741824", "99 2126008812", "99 -2126008813", "-99 2126008813");
    // Line ends without a fault are tried before the thing too.
    const unsigned line_ends = clean ? 3 : 2;
    const auto n = number_of(0, 100);
    const auto voters = number_of(1, 2000);
    const auto voted = number_of(0, 2000);
    const auto end = line_end(true);
    return gen::weightedOneOf<Crossing>({
        // The number, the eligible voters, or the voters who voted.
        {3, gen::apply(
                [](const std::string& i, const std::string& b, const std::string& v,
                   const std::string& w, const std::string& e) {
                    return Crossing{"", i, b + v + " " + w + e};
                },
                any_integer, blank(), voters, voted, end)},
        {3, gen::apply(
                [](const std::string& a, const std::string& i, const std::string& b,
                   const std::string& w, const std::string& e) {
                    return Crossing{a + " ", i, b + w + e};
                },
                n, any_integer, blank(), voted, end)},
        {3, gen::apply(
                [](const std::string& a, const std::string& v, const std::string& i,
                   const std::string& e) {
                    return Crossing{a + " " + v + " ", i, e};
                },
                n, voters, any_integer, end)},
        // The voters who voted, for a percentage at a limit of 32 bits or
        // one past it, after a number that may be at a limit too.
        {2, gen::apply(
                [](const std::string& a, const std::string& p, const std::string& e) {
                    const std::size_t blank = p.find(' ') + 1;
                    return Crossing{a + " " + p.substr(0, blank), p.substr(blank), e};
                },
                gen::weightedOneOf<std::string>(
                    {{1, n},
                     {1, gen::element<std::string>("-2147483648", "-1000000000", "2147483647")}}),
                clean ? at_a_limit : gen::oneOf(at_a_limit, past_a_limit), end)},
        // The white space between, or the line's end.
        {1, gen::apply(
                [](const std::string& a, const std::string& b, const std::string& v,
                   const std::string& w, const std::string& e) {
                    return Crossing{a, b, v + " " + w + e};
                },
                n, gen::element<std::string>(" ", "\r", " \r ", "\t\t", "\v"), voters, voted, end)},
        {line_ends, gen::apply(
                        [](const std::string& a, const std::string& v, const std::string& w,
                           const std::string& e) {
                            return Crossing{a + " " + v + " " + w, e, ""};
                        },
                        n, voters, voted, line_end_thing)},
    });
}

Gen<Crossing> crossing(bool clean) {
    static const Gen<Crossing> built[] = {crossing_built(false), crossing_built(true)};
    return built[clean];
}

// Lines that give a report, some of them at the limits of the totals.
Gen<std::string> clean_line_built() {
    return gen::weightedOneOf<std::string>({
        {10, line(true)},
        {6, at_the_edge()},
        {1, cancelling()},
    });
}

Gen<std::string> clean_line() {
    static const Gen<std::string> built = clean_line_built();
    return built;
}

// The eligible voters of a file's lines added up, as the program adds them,
// if every line holds three integers.
std::optional<std::int64_t> eligible_sum(const std::string& bytes) {
    std::istringstream in(bytes);
    std::int64_t sum = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::int32_t number, eligible, voted;
        if (!(l >> number >> eligible >> voted))
            return std::nullopt;
        sum += eligible;
    }
    return sum;
}

// Two districts that take the eligible voters of the lines before them down
// to a few, or a few below 0, while the voters who voted stay large: the
// overall figure then falls past 32 bits, on either side.
struct Balance {
    int n = 0; // 0: none
    int left = 0;
    std::string number, voted, more;
};

Gen<Balance> balance() {
    return gen::weightedOneOf<Balance>({
        {1, gen::just(Balance{})},
        {1, gen::apply(
                [](int n, int left, const std::string& number, int voted, const std::string& more) {
                    // The first's voters who voted take the second's side.
                    const std::string sign = more[0] == '-' ? "-" : "";
                    return Balance{n, left, number, sign + std::to_string(voted), more};
                },
                gen::inRange(100, 1000), gen::element(1, 1, 2, -1, -2),
                gen::weightedOneOf<std::string>(
                    {{2, gen::just("2"s)},
                     {1, gen::element<std::string>("-2147483648", "2147483647", "-1000000000")}}),
                gen::inRange(0, 2001),
                gen::element<std::string>("21474837", "-21474837", "1073741824", "-1073741825",
                                          "2147483647", "-2147483648"))},
    });
}

// The pair after the lines so far, if they add up and the pair can cancel them.
void add_balance(std::vector<Piece>& pieces, const Balance& b) {
    if (b.n == 0)
        return;
    const std::optional<std::int64_t> sum = eligible_sum(bytes_of(DistrictFile{pieces}));
    if (!sum)
        return;
    const std::int64_t second = b.left - b.n - *sum;
    if (second < INT32_MIN || second > INT32_MAX)
        return;
    Piece pair;
    pair.text = "1 " + std::to_string(b.n) + " " + b.voted + "\n" + b.number + " " +
                std::to_string(second) + " " + b.more + "\n";
    pieces.push_back(pair);
}

// A crossing, and where a buffer's boundary cuts it: the pad before its line.
struct Placed {
    char fill = ' ';
    Crossing c;
    int where = 0;
    std::size_t at = 0;
};

Gen<Placed> placed_built(bool clean) {
    return gen::construct<Placed>(
        gen::weightedOneOf<char>({{3, gen::just(' ')}, {1, gen::element('0', '\t', 'L')}}),
        crossing(clean), gen::weightedOneOf<int>({{1, gen::just(0)}, {2, gen::element(1, 2)}}),
        gen::inRange<std::size_t>(0, 1 << 20));
}

Gen<Placed> placed(bool clean) {
    static const Gen<Placed> built[] = {placed_built(false), placed_built(true)};
    return built[clean];
}

void place(std::vector<Piece>& pieces, const Placed& p) {
    const Crossing& c = p.c;
    Piece pad;
    pad.kind = Piece::Pad;
    pad.fill = p.fill;
    pad.in_line = p.fill != 'L';
    // The boundary before byte `cut` of the thing: any, or one byte around
    // it; or right after a sign or a CR, where there is one; else, after a
    // run of ten digits or more, so that 9 to 11 of them follow it, where a
    // reader of integers reads a run again; else right after the thing.
    const auto size = static_cast<int>(c.thing.size());
    int cut = static_cast<int>(p.at % (c.thing.size() + 3)) - 1;
    const std::size_t mark = c.thing.find_first_of("+-\r");
    const std::size_t digits = c.thing.find_last_not_of("0123456789") + 1;
    if (p.where == 2 && mark != std::string::npos)
        cut = static_cast<int>(mark) + 1;
    else if (p.where != 0 && c.thing.size() - digits >= 10)
        cut = size - "\x09\x0a\x0a\x0a\x0a\x0b"[p.at % 6];
    else if (p.where != 0)
        cut = size;
    pad.delta = -static_cast<int>(c.head.size()) - cut;
    pieces.push_back(pad);
    Piece line;
    line.text = c.head + c.thing + c.tail;
    pieces.push_back(line);
}

// A file of a few lines and one whose thing of note a buffer's boundary
// cuts: a part's end in a long line (after a run of blanks or zeros at its
// start), or a refill's (after lines from the file's start). Half have a
// line of three integers so cut before it. Sometimes the file ends at a
// part's end; sometimes two districts at its end take the overall figure
// past 32 bits.
Gen<DistrictFile> at_a_boundary_built() {
    const auto lines = [](int most) {
        return gen::mapcat(gen::inRange(0, most + 1), [](int n) {
            return gen::container<std::vector<Piece>>(static_cast<std::size_t>(n),
                                                      text(clean_line()));
        });
    };
    const auto good = gen::mapcat(gen::inRange(0, 2), [](int n) {
        return gen::container<std::vector<Placed>>(static_cast<std::size_t>(n), placed(true));
    });
    return gen::apply(
        [](std::vector<Piece> before, const std::vector<Placed>& first, const Placed& thing,
           const std::vector<Piece>& after, const Balance& b, int end) {
            std::vector<Piece> pieces = std::move(before);
            for (const Placed& p : first)
                place(pieces, p);
            place(pieces, thing);
            pieces.insert(pieces.end(), after.begin(), after.end());
            add_balance(pieces, b);
            if (end != 0) {
                // The last line, without its line feed, to a part's end or about.
                pieces.back().text.pop_back();
                Piece last;
                last.kind = Piece::Pad;
                last.fill = end == 3 ? '\t' : ' ';
                last.in_line = true;
                last.delta = end == 2 ? -1 : end == 4 ? 1 : 0;
                pieces.push_back(last);
            }
            return DistrictFile{pieces};
        },
        lines(3), good, placed(false), lines(2), balance(),
        gen::weightedOneOf<int>({{6, gen::just(0)}, {1, gen::inRange(1, 5)}}));
}

Gen<DistrictFile> at_a_boundary() {
    static const Gen<DistrictFile> built = at_a_boundary_built();
    return built;
}

// Files of pieces of every kind. Half are clean, so that most of those give
// a report; the others have faults of every kind in them.
Gen<DistrictFile> of_pieces_built() {
    return gen::mapcat(gen::arbitrary<bool>(), [](bool clean) {
        const auto piece =
            clean
                ? gen::weightedOneOf<Piece>({
                      {24, text(line(true))},
                      {1, text(cancelling())},
                      {5, text(at_the_edge())},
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
        return gen::apply(
            [](const Piece& first, std::vector<Piece> pieces, bool at_boundary) {
                pieces.insert(pieces.begin(), first);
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
            piece, gen::scale(0.3, gen::container<std::vector<Piece>>(piece)),
            gen::weightedOneOf<bool>({{5, gen::just(false)}, {1, gen::just(true)}}));
    });
}

Gen<DistrictFile> of_pieces() {
    static const Gen<DistrictFile> built = of_pieces_built();
    return built;
}

// What a UTF-16 file has and a UTF-8 one cannot (in UTF-8, to be put into
// its text): a surrogate alone, high or low, or the two in the wrong order;
// a pair; units that hold the byte of Ctrl-Z, or those of CR and LF in one
// order or the other (U+011A, U+0D0A, U+0A0D); Ctrl-Z, CR; a letter, the
// mark, U+FFFD itself.
Gen<std::string> utf16_junk() {
    return gen::element<std::string>("\xed\xa0\x80", "\xed\xb0\x80", "\xed\xb0\x80\xed\xa0\x80",
                                     "\xf0\x9f\x97\xb3", "\xc4\x9a", "\xe0\xb4\x8a", "\xe0\xa8\x8d",
                                     "\x1a", "\r", "\xc3\xa4", "\xef\xbb\xbf", "\xef\xbf\xbd");
}

// A file saved in UTF-16, in either order: its text, from the mark, with
// such characters put into it at any byte of its texts, or at a boundary;
// its pads reach the boundaries of the buffer, which holds the text in
// UTF-8, or of the reads of the file's bytes (two of them to a character of
// ASCII); sometimes a last byte alone.
Gen<DistrictFile> saved_in_utf16(Gen<DistrictFile> body) {
    using Put = std::pair<std::size_t, std::string>;
    const auto puts = gen::mapcat(gen::inRange(0, 4), [](int n) {
        return gen::container<std::vector<Put>>(
            static_cast<std::size_t>(n), gen::pair(gen::arbitrary<std::size_t>(), utf16_junk()));
    });
    return gen::apply(
        [](DistrictFile f, int order, bool reads, const std::vector<Put>& put,
           const std::string& odd) {
            std::vector<std::size_t> texts;
            for (std::size_t k = 0; k < f.pieces.size(); ++k)
                if (f.pieces[k].kind == Piece::Text)
                    texts.push_back(k);
            // Into a text at any byte, or at the end on a line of its own
            // that starts at a boundary from the file's start, or up to four
            // bytes around it.
            for (const Put& p : put)
                if (p.first % 3 == 0 || texts.empty()) {
                    Piece pad;
                    pad.kind = Piece::Pad;
                    pad.fill = 'L';
                    pad.delta = static_cast<int>(p.first / 3 % 9) - 4;
                    f.pieces.push_back(pad);
                    f.pieces.push_back(Piece{Piece::Text, p.second + "\n"});
                } else {
                    std::string& t = f.pieces[texts[p.first % texts.size()]].text;
                    t.insert(p.first / 7 % (t.size() + 1), p.second);
                }
            Piece m;
            m.text = "\xef\xbb\xbf";
            f.pieces.insert(f.pieces.begin(), m);
            f.utf16 = order;
            f.boundary = reads ? buffer_size / 2 : buffer_size;
            f.odd = odd;
            return f;
        },
        body, gen::inRange(1, 3), gen::arbitrary<bool>(), puts,
        gen::weightedOneOf<std::string>(
            {{7, gen::just(""s)}, {1, gen::element<std::string>("1", "\n", "\r", "\0"s, "\xd8")}}));
}

// Most files have one thing of note at a boundary; an empty one teaches
// little. With short reads, more start with the byte-order mark, whose
// reading a short first read tries. Some end within the mark or right after
// it, or are the mark of UTF-16, or its first byte, and little more. One in
// ten is saved in UTF-16.
Gen<DistrictFile> district_files(bool short_reads) {
    const auto mark_end = gen::map(
        gen::weightedOneOf<std::string>({
            {4, gen::element<std::string>("\xef", "\xef\xbb")},
            {1, gen::element<std::string>("\xef\xbb\xbf", "\xef\xbb\xbf\n", "\xef\xbb\n",
                                          "\xef\xbb\xbf\r\n",
                                          "\xef\xbb\xbf"
                                          "1 2 1")},
            {2, gen::element<std::string>("\xff", "\xfe", "\xff\xfe", "\xfe\xff", "\xff\xfe\n",
                                          "\xfe\xff\0\n"s, "\xff\xfe\r\0\n\0"s, "\xff\n")},
        }),
        [](const std::string& s) {
            return DistrictFile{{Piece{Piece::Text, s}}};
        });
    const auto body = gen::weightedOneOf<DistrictFile>({
        {1, gen::just(DistrictFile{})},
        // Alone, so that the total can be 0.
        {1, gen::map(text(cancelling()), [](const Piece& p) { return DistrictFile{{p}}; })},
        {80, at_a_boundary()},
        {19, of_pieces()},
    });
    const auto others = gen::apply(
        [](const std::string& mark, DistrictFile f) {
            if (!mark.empty()) {
                Piece m;
                m.text = mark;
                f.pieces.insert(f.pieces.begin(), m);
            }
            return f;
        },
        gen::weightedOneOf<std::string>(
            {{short_reads ? 2u : 13u, gen::just(""s)},
             {short_reads ? 10u : 4u, gen::just("\xef\xbb\xbf"s)},
             {short_reads ? 1u : 3u,
              gen::element<std::string>("\xef", "\xef\xbb", "\xef\xbb\xbf\xef\xbb\xbf")}}),
        body);
    return gen::weightedOneOf<DistrictFile>(
        {{85, others}, {5, mark_end}, {10, saved_in_utf16(body)}});
}

} // namespace

Gen<DistrictFile> district_file_gen(bool short_reads) {
    static const Gen<DistrictFile> built[] = {district_files(false), district_files(true)};
    return built[short_reads];
}
