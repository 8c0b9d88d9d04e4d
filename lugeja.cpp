#include "lugeja.h"

#include "platvorm.h"

void alusta(Puhver& p, int fail) {
    p.fail = fail;
    p.algus = p.lopp = p.baidid;
    p.reas = p.lopus = p.viga = false;
}

void lisa(Puhver& p) {
    const auto jaanud = static_cast<std::size_t>(p.lopp - p.algus);
    std::memmove(p.baidid, p.algus, jaanud);
    p.algus = p.baidid;
    p.lopp = p.baidid + jaanud;
    const std::ptrdiff_t loetud = loe_failist(p.fail, p.lopp, koht - jaanud);
    if (loetud > 0)
        p.lopp += loetud;
    p.lopus = loetud <= 0;
    p.viga = loetud < 0;
}

// The first read may bring less than the mark, as a pipe may.
void jata_mark_vahele(Puhver& p) {
    const std::string_view mark = "\xef\xbb\xbf";
    while (static_cast<std::size_t>(p.lopp - p.algus) < mark.size() && !p.lopus)
        lisa(p);
    const std::string_view algus(p.algus, static_cast<std::size_t>(p.lopp - p.algus));
    if (algus.substr(0, mark.size()) == mark) {
        p.algus += mark.size();
        p.reas = true;
    }
}
