// valiarv: the voter turnout report of one election.
//
// Reads the district file (one district a line: number, eligible voters,
// voters who voted) and echoes every line, then prints the overall turnout
// and the districts below it and at or above it. The file is read twice: the
// first pass echoes and counts, so that the table is allocated once at its
// exact size; the second pass fills it. Both read through one buffer of a
// fixed size, so that memory grows with the districts, not with a line.

#include "platvorm.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

struct Ringkond {
    std::int32_t number;
    std::int32_t valijaid;
    std::int32_t valimas;
    std::int32_t protsent;
};

namespace {

const char ei_saa_avada[] = "Faili ei saa avada!";
const char ei_saa_kirjutada[] = "V\xe4ljundit ei saa kirjutada!";
const char pole_kolme_arvu[] = "oodati kolme t\xe4isarvu!";

const std::size_t koht = 1 << 16;

// The one buffer that both passes read the file through.
struct Puhver {
    char baidid[koht + 1]; // and room for the line feed that a last line may lack
    char* algus = baidid;  // the next byte to use
    char* lopp = baidid;   // the end of what has been read
    bool reas = false;     // whether a part of a line has been given out
    bool lopus = false;    // whether the file has ended, or failed
    bool viga = false;     // whether a read failed
};

void alusta(Puhver& p) {
    p.algus = p.lopp = p.baidid;
    p.reas = p.lopus = p.viga = false;
}

// Moves the bytes not yet used to the front and reads after them; there
// must be room for more.
void lisa(int fail, Puhver& p) {
    const auto jaanud = static_cast<std::size_t>(p.lopp - p.algus);
    std::memmove(p.baidid, p.algus, jaanud);
    p.algus = p.baidid;
    p.lopp = p.baidid + jaanud;
    const std::ptrdiff_t loetud = loe_failist(fail, p.lopp, koht - jaanud);
    if (loetud > 0)
        p.lopp += loetud;
    p.lopus = loetud <= 0;
    p.viga = loetud < 0;
}

// The next line, its line feed included (one is added where the file ends
// without it), or of a line longer than the buffer the next buffer of it,
// without one. False when the file has ended or a read has failed. Inline:
// it runs twice a line, and a call costs about as much as its work.
inline bool jargmine_osa(int fail, Puhver& p, std::string_view& osa) {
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
            lisa(fail, p);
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

// First pass: every line goes out with a write of its own, as soon as it is
// read, and is counted. Returns the message of a failure, or nullptr.
const char* kaja(int fail, Puhver& p, std::int64_t& ridu) {
    std::string_view osa;
    while (jargmine_osa(fail, p, osa)) {
        if (!kirjuta(osa))
            return ei_saa_kirjutada;
        if (osa.back() == '\n')
            ++ridu;
    }
    return p.viga ? ei_saa_avada : nullptr;
}

// A UTF-8 byte-order mark, which Notepad and Excel may write first, is no
// part of the first integer.
void jata_mark_vahele(int fail, Puhver& p) {
    const std::string_view mark = "\xef\xbb\xbf";
    while (static_cast<std::size_t>(p.lopp - p.algus) < mark.size() && !p.lopus)
        lisa(fail, p);
    const std::string_view algus(p.algus, static_cast<std::size_t>(p.lopp - p.algus));
    if (algus.substr(0, mark.size()) == mark)
        p.algus += mark.size();
}

// The integers of one line, read the way formatted extraction of an int32
// reads them in the C locale: white space, an optional sign, decimal digits.
// The line may come in parts, so where the reading stands is kept here.
struct Lugemine {
    std::int32_t arvud[3];
    int loetud = 0;
    bool arvus = false;    // within an integer
    bool miinus = false;   // of that integer
    bool numbreid = false; // whether it has digits yet
    std::uint64_t suurus = 0;
};

// The white space between integers; the line feed only ends the line.
bool on_tyhik(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// The digit's value, or above 9 for any other byte.
unsigned numbri_vaartus(char c) {
    return static_cast<unsigned char>(c) - unsigned{'0'};
}

// Ends the integer being read: false if it has no digits, does not fit 32
// bits, or is a fourth.
bool lopeta_arv(Lugemine& l) {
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
bool loe_osa(Lugemine& l, const char* p, const char* const lopp) {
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

// Second pass: reads the next line as exactly three integers with only
// white space around them.
bool loe_ringkond(int fail, Puhver& p, Ringkond& r) {
    Lugemine l;
    std::string_view osa;
    bool rea_lopp = false;
    while (!rea_lopp && jargmine_osa(fail, p, osa)) {
        rea_lopp = osa.back() == '\n';
        if (!loe_osa(l, osa.data(), osa.data() + osa.size() - (rea_lopp ? 1 : 0)))
            return false;
    }
    if ((l.arvus && !lopeta_arv(l)) || l.loetud < 3)
        return false;
    r.number = l.arvud[0];
    r.valijaid = l.arvud[1];
    r.valimas = l.arvud[2];
    return true;
}

bool kirjuta_kirje(const Ringkond& r) {
    const std::ptrdiff_t arvu_pikkus = 11; // "-2147483648"
    char rida[2 * arvu_pikkus + 4];
    char* p = std::to_chars(rida, rida + arvu_pikkus, r.number).ptr;
    *p++ = ':';
    *p++ = ' ';
    p = std::to_chars(p, p + arvu_pikkus, r.protsent).ptr;
    *p++ = '%';
    *p++ = '\n';
    return kirjuta({rida, static_cast<std::size_t>(p - rida)});
}

// Every run ends here. A failure's message follows whatever has been written;
// once standard output has failed, only standard error can tell, and if that
// fails too, the status still does.
int lopeta(const char* viga = nullptr, std::int32_t rida_nr = 0) {
    if (viga == nullptr)
        return 0;
    if (viga != ei_saa_kirjutada) {
        std::string teade = viga;
        if (rida_nr > 0)
            teade = "Vigane rida " + std::to_string(rida_nr) + ": " + teade;
        if (kirjuta_tekst(stdout, teade + '\n'))
            return 1;
    }
    kirjuta_tekst(stderr, std::string(ei_saa_kirjutada) + '\n');
    return 1;
}

} // namespace

int main() {
    // On Windows stdout stays a text-mode stream; each write goes out at once.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    const std::string failinimi = failitee("M:\\Ulvikand\\VRSK\\Harjutused\\ValiArv.txt");

    int minu_fail = ava_fail(failinimi);
    if (minu_fail < 0)
        return lopeta(ei_saa_avada);

    static Puhver puhver;
    std::int64_t loetud_ridu = 0;
    const char* const kaja_viga = kaja(minu_fail, puhver, loetud_ridu);
    sulge_fail(minu_fail);
    if (kaja_viga != nullptr)
        return lopeta(kaja_viga);
    if (loetud_ridu == 0)
        return lopeta("Failis pole ringkondi!");

    // On 32 bits a table of 2^27 districts is already larger than an object
    // may be, and there new[] throws even in its nothrow form.
    const std::size_t suurim_tabel =
        static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(Ringkond);
    const bool mahub = loetud_ridu <= std::numeric_limits<std::int32_t>::max() &&
                       static_cast<std::uint64_t>(loetud_ridu) <= suurim_tabel;
    const auto ridu = static_cast<std::int32_t>(mahub ? loetud_ridu : 0);
    std::unique_ptr<Ringkond[]> rkonnad(
        mahub ? new (std::nothrow) Ringkond[static_cast<std::size_t>(ridu)] : nullptr);
    if (!rkonnad)
        return lopeta("Failis on liiga palju ridu!");

    minu_fail = ava_fail(failinimi);
    if (minu_fail < 0)
        return lopeta(ei_saa_avada);
    alusta(puhver);
    jata_mark_vahele(minu_fail, puhver);

    // 64 bits: the totals of up to 2^31 districts of up to 2^31 voters fit.
    std::int64_t kokku_valimas = 0;
    std::int64_t kokku_valijaid = 0;
    for (std::int32_t k = 0; k < ridu; ++k) {
        Ringkond& r = rkonnad[k];
        const bool kolm_arvu = loe_ringkond(minu_fail, puhver, r);
        if (puhver.viga)
            return lopeta(ei_saa_avada);
        if (!kolm_arvu)
            return lopeta(pole_kolme_arvu, k + 1);
        if (r.valijaid == 0)
            return lopeta("valijate arv on 0!", k + 1);
        const std::int64_t protsent = std::int64_t{r.valimas} * 100 / r.valijaid;
        if (protsent < std::numeric_limits<std::int32_t>::min() ||
            protsent > std::numeric_limits<std::int32_t>::max())
            return lopeta("protsent on liiga suur!", k + 1);
        r.protsent = static_cast<std::int32_t>(protsent);
        kokku_valijaid += r.valijaid;
        kokku_valimas += r.valimas;
    }

    if (kokku_valijaid == 0)
        return lopeta("Valijate koguarv on 0!");
    if (kokku_valimas > std::numeric_limits<std::int64_t>::max() / 100 ||
        kokku_valimas < std::numeric_limits<std::int64_t>::min() / 100)
        return lopeta("Koguarvud on liiga suured!");
    // Negative counts can make the overall figure exceed 32 bits.
    const std::int64_t kokku_protsent = kokku_valimas * 100 / kokku_valijaid;

    // The percentage line has no write of its own: it goes out with the heading.
    if (!kirjuta_tekst(stdout, std::to_string(kokku_protsent) + "%\n\nV\xe4iksem aktiivsus:\n"))
        return lopeta(ei_saa_kirjutada);
    for (std::int32_t k = 0; k < ridu; ++k)
        if (rkonnad[k].protsent < kokku_protsent && !kirjuta_kirje(rkonnad[k]))
            return lopeta(ei_saa_kirjutada);
    if (!kirjuta_tekst(stdout, "\nSuurem aktiivsus:\n"))
        return lopeta(ei_saa_kirjutada);
    for (std::int32_t k = 0; k < ridu; ++k)
        if (rkonnad[k].protsent >= kokku_protsent && !kirjuta_kirje(rkonnad[k]))
            return lopeta(ei_saa_kirjutada);
    return lopeta();
}
