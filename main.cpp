// valiarv: the voter turnout report of one election.
//
// Reads the district file (one district a line: number, eligible voters,
// voters who voted) and echoes every line, then prints the overall turnout
// and the districts below it and at or above it. The file is read twice: the
// first pass echoes and counts, so that the table is allocated once at its
// exact size; the second pass fills it. Both read through one buffer of a
// fixed size, so that memory grows with the districts, not with a line.

#include "platvorm.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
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

// One line of the file, or as much of a longer one as fits: both passes read
// through it, so that memory does not grow with the length of a line.
struct Puhver {
    char baidid[1 << 16];
    std::size_t algus = 0; // the next byte to use
    std::size_t lopp = 0;  // the end of what has been read
    bool rea_lopp = false; // whether the line ends there
};

// Moves the bytes not yet used to the front and reads after them as much of
// the rest of the line as fits, without its line feed.
void tayida(std::istream& fail, Puhver& p) {
    const std::size_t jaanud = p.lopp - p.algus;
    std::memmove(p.baidid, p.baidid + p.algus, jaanud);
    p.algus = 0;
    p.lopp = jaanud;
    if (p.rea_lopp)
        return;
    fail.getline(p.baidid + jaanud, static_cast<std::streamsize>(sizeof p.baidid - jaanud));
    // getline counts the line feed that it takes but does not store; failbit
    // alone means that the buffer filled before the line ended.
    auto loetud = static_cast<std::size_t>(fail.gcount());
    if (fail.good())
        --loetud;
    p.rea_lopp = fail.good() || fail.eof() || fail.bad();
    if (!p.rea_lopp)
        fail.clear();
    p.lopp += loetud;
}

// Reads the first part of the next line; false when there is none.
bool uus_rida(std::istream& fail, Puhver& p) {
    p.algus = p.lopp = 0;
    p.rea_lopp = false;
    tayida(fail, p);
    return !fail.bad() && (p.lopp > 0 || !fail.eof());
}

// The next byte of the line without taking it, or -1 at the line's end.
int jargmine(std::istream& fail, Puhver& p) {
    if (p.algus == p.lopp)
        tayida(fail, p);
    return p.algus == p.lopp ? -1 : static_cast<unsigned char>(p.baidid[p.algus]);
}

// The white space between integers; the line feed only ends the line.
bool on_tyhik(int c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

void jata_tyhikud_vahele(std::istream& fail, Puhver& p) {
    while (on_tyhik(jargmine(fail, p)))
        ++p.algus;
}

// Reads an integer the way formatted extraction of an int32 does in the C
// locale: an optional sign, then decimal digits. Leading zeros, however
// many, are passed first, so that the digits that count lie in the buffer
// whole when from_chars reads them.
bool loe_arv(std::istream& fail, Puhver& p, std::int32_t& arv) {
    const bool miinus = jargmine(fail, p) == '-';
    if (miinus || jargmine(fail, p) == '+')
        ++p.algus;
    bool numbreid = false;
    while (jargmine(fail, p) == '0') {
        ++p.algus;
        numbreid = true;
    }
    // Ten digits are the most that fit 32 bits; an eleventh byte shows
    // whether more follow.
    while (p.lopp - p.algus < 11 && !p.rea_lopp)
        tayida(fail, p);
    const char* const algus = p.baidid + p.algus;
    std::uint32_t suurus = 0;
    const auto [q, ec] = std::from_chars(algus, p.baidid + p.lopp, suurus);
    const std::uint32_t suurim =
        std::uint32_t{std::numeric_limits<std::int32_t>::max()} + (miinus ? 1 : 0);
    if (ec == std::errc::result_out_of_range || (q == algus && !numbreid) || suurus > suurim)
        return false;
    arv = static_cast<std::int32_t>(miinus ? -std::int64_t{suurus} : std::int64_t{suurus});
    p.algus = static_cast<std::size_t>(q - p.baidid);
    return true;
}

// Reads the next line as exactly three integers with only white space
// around them.
bool loe_ringkond(std::istream& fail, Puhver& p, Ringkond& r) {
    if (!uus_rida(fail, p))
        return false;
    for (std::int32_t* arv : {&r.number, &r.valijaid, &r.valimas}) {
        jata_tyhikud_vahele(fail, p);
        if (!loe_arv(fail, p, *arv))
            return false;
    }
    jata_tyhikud_vahele(fail, p);
    return jargmine(fail, p) < 0;
}

// Standard output is unbuffered and every write is whole lines (or the parts
// of a line longer than the buffer), so each line goes out at once: a reader
// of a pipe sees the echo while the file is read.
bool kirjuta(std::string_view tekst) {
    return std::fwrite(tekst.data(), 1, tekst.size(), stdout) == tekst.size();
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
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    const std::string failinimi = failitee("M:\\Ulvikand\\VRSK\\Harjutused\\ValiArv.txt");

    std::ifstream minu_fail(failinimi);
    if (!minu_fail.is_open())
        return lopeta(ei_saa_avada);

    static Puhver puhver;
    std::int32_t ridu = 0;
    bool liiga_palju = false;
    while (uus_rida(minu_fail, puhver)) {
        if (ridu < std::numeric_limits<std::int32_t>::max())
            ++ridu;
        else
            liiga_palju = true;
        // A line too long for the buffer goes out a buffer at a time.
        while (!puhver.rea_lopp) {
            if (!kirjuta({puhver.baidid, puhver.lopp}))
                return lopeta(ei_saa_kirjutada);
            puhver.algus = puhver.lopp;
            tayida(minu_fail, puhver);
        }
        if (minu_fail.bad())
            return lopeta(ei_saa_avada);
        puhver.baidid[puhver.lopp++] = '\n';
        if (!kirjuta({puhver.baidid, puhver.lopp}))
            return lopeta(ei_saa_kirjutada);
    }
    if (minu_fail.bad())
        return lopeta(ei_saa_avada);
    if (ridu == 0)
        return lopeta("Failis pole ringkondi!");
    minu_fail.close();

    // On 32 bits a table of 2^27 districts is already larger than an object
    // may be, and there new[] throws even in its nothrow form.
    const std::size_t suurim_tabel =
        static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(Ringkond);
    const bool mahub = !liiga_palju && static_cast<std::size_t>(ridu) <= suurim_tabel;
    std::unique_ptr<Ringkond[]> rkonnad(
        mahub ? new (std::nothrow) Ringkond[static_cast<std::size_t>(ridu)] : nullptr);
    if (!rkonnad)
        return lopeta("Failis on liiga palju ridu!");

    minu_fail.open(failinimi);
    if (!minu_fail.is_open())
        return lopeta(ei_saa_avada);

    // 64 bits: the totals of up to 2^31 districts of up to 2^31 voters fit.
    std::int64_t kokku_valimas = 0;
    std::int64_t kokku_valijaid = 0;
    for (std::int32_t k = 0; k < ridu; ++k) {
        Ringkond& r = rkonnad[k];
        const bool kolm_arvu = loe_ringkond(minu_fail, puhver, r);
        if (minu_fail.bad())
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
