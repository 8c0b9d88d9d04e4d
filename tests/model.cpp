// The report of a district file as the README and the manual describe it,
// read the slow, obvious way: std::getline for lines, operator>> for the
// integers. Nothing here is fast or clever, so that it can be trusted.

#include "model.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string mark = "\xef\xbb\xbf";
const std::string cannot_open = "Faili ei saa avada!";
const std::string not_three = "oodati kolme t\xe4isarvu!";
const std::string cannot_write = "V\xe4ljundit ei saa kirjutada!";

struct District {
    std::int32_t number;
    std::int32_t protsent;
};

enum class Line { Good, NotThree, NoVoters, PercentTooLarge };

// The C locale's white space, which >> passes over before an integer: the
// blank and \t \n \v \f \r. It does so a byte at a time, which on lines of
// 64 KiB of blanks is most of the model's time; the white space that starts
// a line and ends it is passed over here in a plain loop.
bool white(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::size_t past_space(const std::string& s, std::size_t from) {
    while (from < s.size() && white(s[from]))
        ++from;
    return from;
}

std::string without_leading_space(const std::string& s) {
    return s.substr(past_space(s, 0));
}

// Whether only white space follows what `in`, a stream of `s`, has read.
bool only_space_left(std::istringstream& in, const std::string& s) {
    return in.eof() || past_space(s, static_cast<std::size_t>(in.tellg())) == s.size();
}

// One line of the second pass. An integer is what formatted extraction of a
// 32-bit signed integer takes in the C locale (leading white space, a sign,
// decimal digits; a value out of range fails), and after the third only
// white space may follow: so `1-2-3` is three integers and `1 2 3x` none.
Line read_line(const std::string& line, District& d, std::int64_t& valijaid,
               std::int64_t& valimas) {
    const std::string s = without_leading_space(line);
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    std::int32_t number = 0, eligible = 0, voted = 0;
    if (!(in >> number >> eligible >> voted) || !only_space_left(in, s))
        return Line::NotThree;
    // Then, in the order of the README's table: no voters, then a
    // percentage (multiplied first, in 64 bits, truncated) beyond 32 bits.
    if (eligible == 0)
        return Line::NoVoters;
    const std::int64_t p = std::int64_t{voted} * 100 / eligible;
    if (p < INT32_MIN || p > INT32_MAX)
        return Line::PercentTooLarge;
    d.number = number;
    d.protsent = static_cast<std::int32_t>(p);
    valijaid = eligible;
    valimas = voted;
    return Line::Good;
}

// Whether the start of a line, more of which is still to come, can already
// be no line of three integers. An integer is judged once the byte after it
// has come, so one at the very end, or a sign there, is not judged yet.
bool bad_start(std::string start) {
    std::size_t end = start.size();
    while (end > 0 && start[end - 1] >= '0' && start[end - 1] <= '9')
        --end;
    if (end > 0 && (start[end - 1] == '+' || start[end - 1] == '-'))
        --end;
    start.erase(end);
    const std::string s = without_leading_space(start + ' ');
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    std::int32_t value;
    for (int n = 0; n < 3; ++n)
        if (!(in >> value))
            return !in.eof(); // at the end there was only white space
    return !only_space_left(in, s);
}

// The text the program reads of a file, and the bytes of the file that must
// have been read for each of its starts: needs[n] for its first n bytes,
// needs[size + 1] for its end; none where the text is the bytes read, each
// byte needing itself.
struct Text {
    std::string bytes;
    std::vector<std::size_t> needs;
    std::size_t need(std::size_t n) const {
        return needs.empty() ? std::min(n, bytes.size() + 1) : needs[std::min(n, needs.size() - 1)];
    }
};

Text as_bytes(const std::string& bytes) {
    return {bytes, {}};
}

bool is_utf16(const std::string& file) {
    return file.compare(0, 2, "\xff\xfe") == 0 || file.compare(0, 2, "\xfe\xff") == 0;
}

// A UTF-16 file as the same text in UTF-8, the mark too. A code unit that is
// no character (a surrogate not in a pair) and a last byte without its pair
// are each U+FFFD. A character needs the bytes of its code units; a lone high
// surrogate the next unit too, or the file's end; and in text mode a CR
// the next unit, for whether it is an LF.
Text utf16_text(const std::string& file, bool text_mode) {
    struct Char {
        char32_t c;
        std::size_t needs;
    };
    const bool big_endian = file[0] == '\xfe';
    std::vector<char32_t> units;
    for (std::size_t i = 2; i + 1 < file.size(); i += 2) {
        const auto a = static_cast<unsigned char>(file[i]);
        const auto b = static_cast<unsigned char>(file[i + 1]);
        units.push_back(big_endian ? a * 256u + b : b * 256u + a);
    }
    const auto unit_end = [](std::size_t k) { return 2 + 2 * (k + 1); };
    const auto high = [](char32_t u) { return u >= 0xD800 && u < 0xDC00; };
    const auto low = [](char32_t u) { return u >= 0xDC00 && u < 0xE000; };
    std::size_t end = file.size() + 1;
    std::vector<Char> chars{{0xFEFF, 2}};
    for (std::size_t k = 0; k < units.size(); ++k) {
        const char32_t u = units[k];
        const bool paired = k + 1 < units.size() && high(u) && low(units[k + 1]);
        if (paired) {
            chars.push_back(
                {0x10000 + (u - 0xD800) * 0x400 + (units[k + 1] - 0xDC00), unit_end(k + 1)});
            ++k;
        } else if (high(u))
            chars.push_back({0xFFFD, k + 1 < units.size() ? unit_end(k + 1) : end});
        else if (low(u))
            chars.push_back({0xFFFD, unit_end(k)});
        else
            chars.push_back({u, unit_end(k)});
    }
    if (file.size() % 2 == 1)
        chars.push_back({0xFFFD, end});
    if (text_mode) {
        std::vector<Char> kept;
        for (std::size_t j = 0; j < chars.size(); ++j) {
            const Char& ch = chars[j];
            if (ch.c == 0x1A) {
                end = ch.needs;
                break;
            }
            if (ch.c != '\r')
                kept.push_back(ch);
            else if (j + 1 == chars.size() || chars[j + 1].c != '\n')
                kept.push_back({'\r', ch.needs + 2 <= file.size() ? ch.needs + 2 : end});
        }
        chars = kept;
    }
    Text t{"", {2}};
    for (const Char& ch : chars) {
        const char32_t c = ch.c;
        if (c < 0x80)
            t.bytes += static_cast<char>(c);
        else if (c < 0x800)
            t.bytes += {static_cast<char>(0xC0 + (c >> 6)), static_cast<char>(0x80 + c % 64)};
        else if (c < 0x10000)
            t.bytes += {static_cast<char>(0xE0 + (c >> 12)),
                        static_cast<char>(0x80 + (c >> 6) % 64), static_cast<char>(0x80 + c % 64)};
        else
            t.bytes +=
                {static_cast<char>(0xF0 + (c >> 18)), static_cast<char>(0x80 + (c >> 12) % 64),
                 static_cast<char>(0x80 + (c >> 6) % 64), static_cast<char>(0x80 + c % 64)};
        t.needs.resize(t.bytes.size() + 1, ch.needs);
    }
    t.needs.push_back(end);
    return t;
}

// What the program reads of the file.
Text read_text(const std::string& file, const Circumstances& c) {
    if (is_utf16(file))
        return utf16_text(file, c.windows || c.text_mode);
    return as_bytes(c.windows ? windows_text_read(file) : file);
}

// A line of the file: where it starts, its bytes without the line feed, and
// whether it has one.
struct FileLine {
    std::size_t start;
    std::string text;
    bool lf;
};

// Every line up to its LF. A last line without LF is a line; an LF at the
// end does not start another.
std::vector<FileLine> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<FileLine> lines;
    std::size_t start = 0;
    for (std::string rida; std::getline(in, rida);) {
        lines.push_back({start, rida, !in.eof()});
        start += rida.size() + 1;
    }
    return lines;
}

// A UTF-8 byte-order mark that starts the file is passed over as the start
// of the first line: a file of only the mark still has that line, empty.
void pass_over_mark(std::vector<FileLine>& lines) {
    if (!lines.empty() && lines[0].text.compare(0, mark.size(), mark) == 0) {
        lines[0].text.erase(0, mark.size());
        lines[0].start = mark.size();
    }
}

// The program holds `buffer` bytes at a time, so it reads and echoes a line
// in pieces of that many, the last with the line feed (the one a last line
// lacks is added). A piece needs the file's bytes up to its end; the last
// one of a line without LF needs a read that finds no more, as a byte past
// the end would.
struct Piece {
    std::string bytes;
    std::size_t needs;
};

std::vector<Piece> pieces(const FileLine& l, const Text& t, std::size_t buffer) {
    const std::string bytes = l.text + "\n";
    std::vector<Piece> p;
    for (std::size_t from = 0; from < bytes.size(); from += buffer) {
        const std::size_t to = std::min(from + buffer, bytes.size());
        p.push_back({bytes.substr(from, to - from),
                     t.need(to == bytes.size() && !l.lf ? t.bytes.size() + 1 : l.start + to)});
    }
    return p;
}

// Every line feed the program writes, as its platform's stdout writes it:
// Windows' text mode writes each LF as CR LF, whatever stands before it.
std::string written(const std::string& text, bool windows) {
    if (!windows)
        return text;
    std::string s;
    for (const char c : text) {
        if (c == '\n')
            s += '\r';
        s += c;
    }
    return s;
}

// What stdout and stderr get of the program's writes to stdout, one string
// a write, when the fault is that one of them fails: what came before it,
// then the message on stderr, unless its write fails too. A file that could
// not be opened or read is named on a screen's stderr after its message, and
// why, in the write after it.
Report outcome(const std::vector<std::string>& writes, int status, const Circumstances& c) {
    const Fault& f = c.fault;
    const bool fails = f.kind == Fault::write && f.at < writes.size();
    Report r;
    for (std::size_t k = 0; k < (fails ? f.at : writes.size()); ++k)
        r.out += written(writes[k], c.windows);
    r.status = fails ? 1 : status;
    if (fails && !f.for_good)
        r.err = written(cannot_write + "\n", c.windows);
    const bool named = !fails && !c.looked_for.empty() && writes.back() == cannot_open + "\n";
    if (named && !(f.kind == Fault::write && f.at == writes.size()))
        r.err = written("Otsitud fail: " + c.looked_for + " (" + f.why + ")\n", c.windows);
    return r;
}

} // namespace

// The Microsoft C runtime's _read in text mode on a file: a Ctrl-Z (0x1A)
// ends the file there, whatever follows it, and a CR right before an LF is
// dropped. A CR elsewhere (alone, before another CR, at the very end)
// stays.
std::string windows_text_read(const std::string& file) {
    std::string s;
    const std::size_t end = file.find('\x1a');
    const std::size_t n = end == std::string::npos ? file.size() : end;
    for (std::size_t i = 0; i < n; ++i)
        if (!(file[i] == '\r' && i + 1 < n && file[i + 1] == '\n'))
            s += file[i];
    return s;
}

Report model_report(const std::string& file, bool windows) {
    Circumstances c;
    c.windows = windows;
    return model_report(file, c);
}

Report model_report(const std::string& file, const Circumstances& c) {
    const Fault& f = c.fault;
    std::vector<std::string> writes;
    const auto fail = [&](const std::string& message) {
        writes.push_back(message + "\n");
        return outcome(writes, 1, c);
    };
    // The bytes that the reads of the nth open bring before one fails.
    const auto readable = [&](int n) {
        return f.kind == Fault::read && f.open_nr == n ? f.at
                                                       : std::numeric_limits<std::size_t>::max();
    };

    if (f.kind == Fault::open && f.open_nr == 1)
        return fail(cannot_open);

    // First pass: every line is echoed as it is, a byte-order mark too, but
    // for the mark on a screen (where it would show as odd letters), if it
    // is read whole. The pass reads on until a read finds no more. A UTF-16
    // file is its text in UTF-8, its mark the UTF-8 one.
    const Text text = read_text(file, c);
    std::vector<FileLine> lines = lines_of(text.bytes);
    if (c.screen && readable(1) >= text.need(mark.size()))
        pass_over_mark(lines);
    for (const FileLine& l : lines)
        for (const Piece& p : pieces(l, text, c.buffer)) {
            if (p.needs > readable(1))
                return fail(cannot_open);
            writes.push_back(p.bytes);
        }
    if (text.need(text.bytes.size() + 1) > readable(1))
        return fail(cannot_open);
    if (lines.empty())
        return fail("Failis pole ringkondi!");

    // Second pass: as many lines as were echoed, now perhaps of another
    // version of the file; a mark that starts it is passed over. Before the
    // first line, the mark's length is read, or the whole of a shorter file.
    // A line is judged a piece at a time; the first bad line wins, unless a
    // read fails first. Line N is named from 1.
    if (f.kind == Fault::open && f.open_nr == 2)
        return fail(cannot_open);
    const Text text2 = c.second ? read_text(*c.second, c) : text;
    if (text2.need(std::min(text2.bytes.size() + 1, mark.size())) > readable(2))
        return fail(cannot_open);
    std::vector<FileLine> lines2 = lines_of(text2.bytes);
    pass_over_mark(lines2);
    std::vector<District> rkonnad(lines.size());
    std::int64_t kokku_valijaid = 0, kokku_valimas = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string bad = "Vigane rida " + std::to_string(k + 1) + ": ";
        if (k >= lines2.size())
            return fail(text2.need(text2.bytes.size() + 1) > readable(2) ? cannot_open
                                                                         : bad + not_three);
        const std::vector<Piece> p = pieces(lines2[k], text2, c.buffer);
        std::string start;
        for (std::size_t j = 0; j < p.size(); ++j) {
            if (p[j].needs > readable(2))
                return fail(cannot_open);
            start += p[j].bytes;
            if (j + 1 < p.size() && bad_start(start))
                return fail(bad + not_three);
        }
        std::int64_t valijaid = 0, valimas = 0;
        switch (read_line(lines2[k].text, rkonnad[k], valijaid, valimas)) {
        case Line::NotThree:
            return fail(bad + not_three);
        case Line::NoVoters:
            return fail(bad + "valijate arv on 0!");
        case Line::PercentTooLarge:
            return fail(bad + "protsent on liiga suur!");
        case Line::Good:
            break;
        }
        // Fewer than 2^31 lines of 32-bit counts cannot overflow 64 bits.
        kokku_valijaid += valijaid;
        kokku_valimas += valimas;
    }

    // The overall percentage: the totals in 64 bits, multiplied first and
    // truncated; an error only if the product does not fit 64 bits. It may
    // well exceed 32 bits (negative counts) and is written in full.
    if (kokku_valijaid == 0)
        return fail("Valijate koguarv on 0!");
    std::int64_t product;
    if (__builtin_mul_overflow(kokku_valimas, std::int64_t{100}, &product))
        return fail("Koguarvud on liiga suured!");
    const std::int64_t kokku_protsent = product / kokku_valijaid;

    // The report: the figure with the first heading, then each entry, the
    // second heading, each entry, every one a write of its own; both
    // headings always, each list in file order; equal to the overall figure
    // is the higher list.
    writes.push_back(std::to_string(kokku_protsent) + "%\n\nV\xe4iksem aktiivsus:\n");
    const auto entry = [](const District& d) {
        return std::to_string(d.number) + ": " + std::to_string(d.protsent) + "%\n";
    };
    for (const District& d : rkonnad)
        if (d.protsent < kokku_protsent)
            writes.push_back(entry(d));
    writes.push_back("\nSuurem aktiivsus:\n");
    for (const District& d : rkonnad)
        if (d.protsent >= kokku_protsent)
            writes.push_back(entry(d));
    return outcome(writes, 0, c);
}
