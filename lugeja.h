// valiarv: the reading of the district file.
//
// Both passes read the file through one buffer of a fixed size, so that
// memory does not grow with a line. What a caller may rely on:
// - jargmine_osa gives every byte of the file once, in order: a line with
//   its line feed, or a line longer than the buffer in parts of at most
//   `koht` bytes, only the last of them with the line feed. A last line that
//   the file ends without one gets one. After jata_mark_vahele, the mark is
//   not among them, and the lines are as many.
// - loe_kolm_arvu reads the next line whole, however long.
// - After either says false, `viga` tells a failed read from the end of the
//   file, and a failed read is never taken for the end.
// - A file that starts with the byte-order mark of UTF-16 (either order) is
//   given as its text in UTF-8, the mark as the UTF-8 one; a code unit that
//   is no character, or a last byte without its pair, as U+FFFD.

#ifndef VALIARV_LUGEJA_H
#define VALIARV_LUGEJA_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

// The buffer's size is a build setting (VALIARV_BUFFER_SIZE in CMake): the
// programs have 64 KiB; a fuzzing build has a few dozen bytes, so that short
// files meet its boundaries.
#ifndef VALIARV_BUFFER_SIZE
#define VALIARV_BUFFER_SIZE 65536
#endif
const std::size_t koht = VALIARV_BUFFER_SIZE;
static_assert(koht >= 4, "the buffer holds the byte-order mark whole, and a character of UTF-16 "
                         "with what tells it apart");

struct Puhver {
    char baidid[koht + 1]; // and room for the line feed that a last line may lack
    int fail = -1;         // open for reading
    char* algus = baidid;  // the next byte to use
    char* lopp = baidid;   // the end of what has been read
    bool reas = false;     // whether a part of a line has been given out, or passed over
    bool lopus = false;    // whether the file has ended, or failed
    bool viga = false;     // whether a read failed
    // A UTF-16 file's bytes as read, the next character's among them, and
    // the UTF-8 of a character that the buffer had no room for.
    bool utf16 = false;
    bool suurem_ees = false;   // big-endian
    bool tekstireziim = false; // CR LF and Ctrl-Z of the text are text mode's
    bool toored_lopus = false; // the bytes have ended
    bool teksti_lopp = false;  // the text has ended (at a Ctrl-Z, in text mode)
    char toored[koht];
    std::size_t toorest = 0; // the next byte to decode
    std::size_t tooreid = 0; // the end of what has been read
    char ootel[4];
    std::size_t ootel_algus = 0;
    std::size_t ootel_lopp = 0;
};

// Starts reading the open file `fail` from its first byte. It reads the
// first bytes, which tell whether the file is UTF-16.
void alusta(Puhver& p, int fail);

// Passes over a UTF-8 byte-order mark, which Notepad and Excel may write
// first, if the file starts with one. Call it right after alusta. The lines
// stay as many: the mark is the start of the first, so a file of only the
// mark still has that line, empty.
void jata_mark_vahele(Puhver& p);

// The next line, or part of a line, in `osa`. False when the file has ended
// or a read has failed.
inline bool jargmine_osa(Puhver& p, std::string_view& osa);

// Reads the next line as exactly three integers with only white space
// around them, each read the way formatted extraction of an int32 reads it
// in the C locale. False if the line is not that, or if there is none.
static inline bool loe_kolm_arvu(Puhver& p, std::int32_t& esimene, std::int32_t& teine,
                                 std::int32_t& kolmas);

// What follows is a caller's only through the above. It is in this header
// because it runs for every line, where a call costs about as much as the
// work; loe_kolm_arvu is static so that the compiler puts it in place in
// the one loop that calls it.

// Moves the bytes not yet used to the front and reads after them; there
// must be room for more.
void lisa(Puhver& p);

inline bool jargmine_osa(Puhver& p, std::string_view& osa) {
    for (;;) {
        const auto jaanud = static_cast<std::size_t>(p.lopp - p.algus);
        char* lopp = static_cast<char*>(std::memchr(p.algus, '\n', jaanud));
        if (lopp != nullptr) {
            ++lopp;
        } else if (p.viga) {
            return false;
        } else if (jaanud == koht) {
            lopp = p.lopp;
            *lopp = '\n'; // after the part, in the room kept for it
        } else if (!p.lopus) {
            lisa(p);
            continue;
        } else if (jaanud > 0 || p.reas) {
            *p.lopp++ = '\n';
            lopp = p.lopp;
        } else {
            return false;
        }
        osa = {p.algus, static_cast<std::size_t>(lopp - p.algus)};
        p.algus = lopp;
        p.reas = osa.back() != '\n';
        return true;
    }
}

namespace lugemine {

// A line may come in parts, so where the reading of it stands is kept here.
struct Lugemine {
    std::int32_t arvud[3];
    int loetud = 0;
    bool arvus = false;    // within an integer
    bool miinus = false;   // of that integer
    bool numbreid = false; // whether it has digits yet
    std::uint64_t suurus = 0;
};

// The white space between integers; the line feed only ends the line.
inline bool on_tyhik(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// The digit's value, or above 9 for any other byte.
inline unsigned numbri_vaartus(char c) {
    return static_cast<unsigned char>(c) - unsigned{'0'};
}

// Ends the integer being read: false if it has no digits, does not fit 32
// bits, or is a fourth.
inline bool lopeta_arv(Lugemine& l) {
    l.arvus = false;
    const std::uint64_t suurim =
        std::uint64_t{std::numeric_limits<std::int32_t>::max()} + (l.miinus ? 1 : 0);
    if (!l.numbreid || l.suurus > suurim || l.loetud == 3)
        return false;
    const auto suurus = static_cast<std::int64_t>(l.suurus);
    l.arvud[l.loetud++] = static_cast<std::int32_t>(l.miinus ? -suurus : suurus);
    return true;
}

// Reads a part of a line, the rest of it following in the next part; false
// at a fault. The byte at `lopp` is no digit (the line feed, or one put after
// a part of a longer line), so a run of digits stops at it by itself.
inline bool loe_osa(Lugemine& l, const char* p, const char* const lopp) {
    // Any value above this is too large, and so the value never overflows.
    const std::uint64_t lagi = std::uint64_t{1} << 32;
    for (;;) {
        if (l.arvus) {
            const char* const algus = p;
            std::uint64_t suurus = l.suurus;
            for (unsigned n; (n = numbri_vaartus(*p)) <= 9; ++p)
                suurus = suurus * 10 + n;
            // Nine digits more cannot overflow what was at most lagi; a longer
            // run, of leading zeros or of a number far too large, is read
            // again with the value held at lagi.
            if (p - algus > 9) {
                suurus = l.suurus;
                for (const char* q = algus; q != p; ++q)
                    suurus = std::min(suurus * 10 + numbri_vaartus(*q), lagi);
            }
            l.suurus = std::min(suurus, lagi);
            l.numbreid = l.numbreid || p != algus;
            if (p == lopp)
                return true;
            if (!lopeta_arv(l))
                return false;
        }
        while (on_tyhik(*p))
            ++p;
        if (p == lopp)
            return true;
        l.miinus = *p == '-';
        if (l.miinus || *p == '+')
            ++p;
        else if (numbri_vaartus(*p) > 9)
            return false;
        l.arvus = true;
        l.numbreid = false;
        l.suurus = 0;
    }
}

} // namespace lugemine

static inline bool loe_kolm_arvu(Puhver& p, std::int32_t& esimene, std::int32_t& teine,
                                 std::int32_t& kolmas) {
    lugemine::Lugemine l;
    std::string_view osa;
    bool rea_lopp = false;
    while (!rea_lopp && jargmine_osa(p, osa)) {
        rea_lopp = osa.back() == '\n';
        if (!lugemine::loe_osa(l, osa.data(), osa.data() + osa.size() - (rea_lopp ? 1 : 0)))
            return false;
    }
    if ((l.arvus && !lugemine::lopeta_arv(l)) || l.loetud < 3)
        return false;
    esimene = l.arvud[0];
    teine = l.arvud[1];
    kolmas = l.arvud[2];
    return true;
}

#endif
