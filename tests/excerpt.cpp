/*
 * Reports where two byte strings part: difference finds the first unequal byte, excerpt cuts a
 * window around it from each, and escaped makes that printable.
 */
#include "excerpt.h"

using namespace std::string_literals;

std::string escaped(const std::string& s) {
    std::string e;
    for (const char c : s) {
        // Unsigned, so the hex digits' indexes stay within 0 to 15: 0xE4 gives 14 and 4, "\xe4".
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            e += "\\"s + c;
        else if (c == '\n')
            e += "\\n";
        else if (c == '\r')
            e += "\\r";
        else if (c == '\t')
            e += "\\t";
        else if (b < 0x20 || b >= 0x7f) {
            const char hex[] = "0123456789abcdef";
            e += "\\x"s + hex[b >> 4] + hex[b & 15];
        } else
            e += c;
    }
    return e;
}

std::string excerpt(const std::string& s, std::size_t at) {
    const std::size_t before = 40, length = 80;
    // Keeps the unsigned subtraction from wrapping: 100 starts at 60, 10 at 0.
    const std::size_t from = at > before ? at - before : 0;
    // Cut before escaping, so no escape is split.
    return (from > 0 ? "..." : "") + ("\"" + escaped(s.substr(from, length)) + "\"") +
           (from + length < s.size() ? "..." : "");
}

std::string difference(const char* what, const std::string& got, const std::string& want) {
    std::size_t at = 0;
    // Where one string begins the other, this stops at the shorter's size, still a valid start for
    // substr.
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return std::string(what) + " differs from the model's at byte " + std::to_string(at) + " (of " +
           std::to_string(got.size()) + " and " + std::to_string(want.size()) +
           " bytes)\n  program: " + excerpt(got, at) + "\n  model:   " + excerpt(want, at) + "\n";
}
