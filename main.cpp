// valiarv: the voter turnout report of one election.
//
// Reads the district file (one district a line: number, eligible voters,
// voters who voted) and echoes every line, then prints the overall turnout
// and the districts below it and at or above it. The file is read twice: the
// first pass echoes and counts, so that the table is allocated once at its
// exact size; the second pass fills it.

#include "lugeja.h"
#include "platvorm.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// The one file the program reads; failitee tells where it is elsewhere.
constexpr std::string_view windowsi_tee = "M:\\Ulvikand\\VRSK\\Harjutused\\ValiArv.txt";

const char ei_saa_avada[] = "Faili ei saa avada!";
const char ei_saa_kirjutada[] = "V\xe4ljundit ei saa kirjutada!";
const char pole_kolme_arvu[] = "oodati kolme t\xe4isarvu!";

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
// fails too, the status still does. A person at a screen is told which file
// could not be opened or read, and why; a file or a pipe gets the message
// alone, as ever.
int lopeta(const char* viga = nullptr, std::int32_t rida_nr = 0) {
    if (viga != nullptr && viga != ei_saa_kirjutada) {
        std::string teade = viga;
        if (rida_nr > 0)
            teade = "Vigane rida " + std::to_string(rida_nr) + ": " + teade;
        if (!kirjuta_tekst(stdout, teade + '\n'))
            viga = ei_saa_kirjutada;
    }
    if (viga == ei_saa_kirjutada)
        kirjuta_tekst(stderr, std::string(ei_saa_kirjutada) + '\n');
    if (viga == ei_saa_avada && veavoog_on_ekraan())
        kirjuta_tekst(stderr, "Otsitud fail: " + failitee(windowsi_tee) + " (" + pohjus() + ")\n");
    return hoia_akent(viga == nullptr ? 0 : 1);
}

} // namespace

int main() {
    const std::string failinimi = failitee(windowsi_tee);

    int minu_fail = ava_fail(failinimi);
    if (minu_fail < 0)
        return lopeta(ei_saa_avada);

    // First pass: every line goes out with a write of its own, as soon as it
    // is read, and is counted.
    static Puhver puhver;
    alusta(puhver, minu_fail);
    // A screen shows the byte-order mark as odd letters before the first
    // line; a file or a pipe gets every byte. Either way the count is the same.
    if (valjund_on_ekraan())
        jata_mark_vahele(puhver);
    std::int64_t loetud_ridu = 0;
    std::string_view osa;
    while (jargmine_osa(puhver, osa)) {
        if (!kirjuta(osa))
            return lopeta(ei_saa_kirjutada);
        if (osa.back() == '\n')
            ++loetud_ridu;
    }
    sulge_fail(minu_fail);
    if (puhver.viga)
        return lopeta(ei_saa_avada);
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

    // Second pass: each line is a district, its percentage and its share of
    // the totals. 64 bits: the totals of up to 2^31 districts of up to 2^31
    // voters fit.
    minu_fail = ava_fail(failinimi);
    if (minu_fail < 0)
        return lopeta(ei_saa_avada);
    alusta(puhver, minu_fail);
    jata_mark_vahele(puhver);
    std::int64_t kokku_valimas = 0;
    std::int64_t kokku_valijaid = 0;
    for (std::int32_t k = 0; k < ridu; ++k) {
        Ringkond& r = rkonnad[k];
        const bool kolm_arvu = loe_kolm_arvu(puhver, r.number, r.valijaid, r.valimas);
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

    // The report. The percentage line has no write of its own: it goes out
    // with the heading.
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
