// The report of a district file as the README and the manual describe it,
// read the slow, obvious way: std::getline for lines, operator>> for the
// integers. Nothing here is fast or clever, so that it can be trusted.

#include "model.h"

#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string mark = "\xef\xbb\xbf";

struct District {
    std::int32_t number;
    std::int32_t protsent;
};

enum class Line { Good, NotThree, NoVoters, PercentTooLarge };

// One line of the second pass. An integer is what formatted extraction of a
// 32-bit signed integer takes in the C locale (leading white space, a sign,
// decimal digits; a value out of range fails), and after the third only
// white space may follow: so `1-2-3` is three integers and `1 2 3x` none.
Line read_line(const std::string& line, District& d, std::int64_t& valijaid,
               std::int64_t& valimas) {
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    std::int32_t number = 0, eligible = 0, voted = 0;
    if (!(in >> number >> eligible >> voted))
        return Line::NotThree;
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale::classic());
    char c;
    while (in.get(c))
        if (!ctype.is(std::ctype_base::space, c))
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
    const std::string text = windows ? windows_text_read(file) : file;
    Report r;
    std::string out;
    const auto fail = [&](const std::string& message) {
        r.out = written(out + message + "\n", windows);
        r.status = 1;
        return r;
    };

    // First pass: every line up to its LF, echoed as it is (a byte-order
    // mark too) with a line feed after it. A last line without LF is a line;
    // an LF at the end does not start another.
    std::istringstream first(text);
    std::vector<std::string> lines;
    for (std::string rida; std::getline(first, rida);) {
        out += rida + "\n";
        lines.push_back(rida);
    }
    if (lines.empty())
        return fail("Failis pole ringkondi!");

    // Second pass: the same lines, but a UTF-8 byte-order mark that starts
    // the file is passed over. Line N is named from 1; the first bad line
    // wins.
    if (lines[0].compare(0, mark.size(), mark) == 0)
        lines[0].erase(0, mark.size());
    std::vector<District> rkonnad(lines.size());
    std::int64_t kokku_valijaid = 0, kokku_valimas = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::int64_t valijaid = 0, valimas = 0;
        const std::string n = std::to_string(k + 1);
        switch (read_line(lines[k], rkonnad[k], valijaid, valimas)) {
        case Line::NotThree:
            return fail("Vigane rida " + n + ": oodati kolme t\xe4isarvu!");
        case Line::NoVoters:
            return fail("Vigane rida " + n + ": valijate arv on 0!");
        case Line::PercentTooLarge:
            return fail("Vigane rida " + n + ": protsent on liiga suur!");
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

    // The report: the figure, then both headings, always, each list in file
    // order; equal to the overall figure is the higher list.
    std::string lower, higher;
    for (const District& d : rkonnad) {
        const std::string entry =
            std::to_string(d.number) + ": " + std::to_string(d.protsent) + "%\n";
        (d.protsent < kokku_protsent ? lower : higher) += entry;
    }
    out += std::to_string(kokku_protsent) + "%\n\nV\xe4iksem aktiivsus:\n" + lower +
           "\nSuurem aktiivsus:\n" + higher;
    r.out = written(out, windows);
    r.status = 0;
    return r;
}
