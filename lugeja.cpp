#include "lugeja.h"

#include "platvorm.h"

namespace {

const std::string_view mark = "\xef\xbb\xbf";
const char32_t asendus = 0xFFFD; // for what is no character
const char32_t ctrl_z = 0x1A;    // which ends the text in text mode
// Past every character: the bytes read so far do not yet tell the next
// character; the text has ended.
const char32_t pole_teada = 0x110000;
const char32_t tekst_otsas = 0x110001;

// The code unit of the two bytes, in the file's order.
char32_t yksus(const Puhver& p, const char* b) {
    const auto esimene = static_cast<unsigned char>(b[0]);
    const auto teine = static_cast<unsigned char>(b[1]);
    return p.suurem_ees ? char32_t{esimene} << 8 | teine : char32_t{teine} << 8 | esimene;
}

// The next character of the UTF-16 bytes, which are then passed over;
// pole_teada if that needs bytes not yet read (the second unit of a pair; in
// text mode, whether a CR has an LF after it), tekst_otsas at the text's end.
char32_t dekodeeri(Puhver& p) {
    if (p.teksti_lopp)
        return tekst_otsas;
    const char* const b = p.toored + p.toorest;
    const std::size_t jaanud = p.tooreid - p.toorest;
    const bool on_jargmine = jaanud >= 4;
    if (jaanud < 2) {
        if (!p.toored_lopus)
            return pole_teada;
        p.toorest = p.tooreid;
        p.teksti_lopp = jaanud == 0;
        return jaanud == 0 ? tekst_otsas : asendus;
    }
    const char32_t u = yksus(p, b);
    std::size_t pikkus = 2;
    char32_t c = u;
    if (u >= 0xD800 && u <= 0xDFFF) {
        c = asendus;
        if (u <= 0xDBFF && !on_jargmine && !p.toored_lopus)
            return pole_teada;
        const char32_t teine = on_jargmine ? yksus(p, b + 2) : 0;
        if (u <= 0xDBFF && teine >= 0xDC00 && teine <= 0xDFFF) {
            c = 0x10000 + ((u - 0xD800) << 10) + (teine - 0xDC00);
            pikkus = 4;
        }
    } else if (p.tekstireziim && u == ctrl_z) {
        p.teksti_lopp = true;
        return tekst_otsas;
    } else if (p.tekstireziim && u == '\r') {
        if (!on_jargmine && !p.toored_lopus)
            return pole_teada;
        if (on_jargmine && yksus(p, b + 2) == '\n') {
            c = '\n';
            pikkus = 4;
        }
    }
    p.toorest += pikkus;
    return c;
}

// The character's UTF-8, to be given out from ootel.
void utf8(Puhver& p, char32_t c) {
    char* o = p.ootel;
    if (c < 0x80) {
        *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *o++ = static_cast<char>(0xC0 | c >> 6);
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = static_cast<char>(0xE0 | c >> 12);
        *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | c >> 18);
        *o++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    p.ootel_algus = 0;
    p.ootel_lopp = static_cast<std::size_t>(o - p.ootel);
}

// As loe_failist, but the UTF-8 of a UTF-16 file's text: as much as the
// bytes read so far tell, and a read only when they tell nothing more.
std::ptrdiff_t loe_utf16(Puhver& p, char* baidid, std::size_t kuni) {
    std::size_t n = 0;
    for (;;) {
        while (n < kuni && p.ootel_algus < p.ootel_lopp)
            baidid[n++] = p.ootel[p.ootel_algus++];
        if (n == kuni)
            return static_cast<std::ptrdiff_t>(n);
        const char32_t c = dekodeeri(p);
        if (c != pole_teada && c != tekst_otsas) {
            utf8(p, c);
            continue;
        }
        if (n > 0 || c == tekst_otsas)
            return static_cast<std::ptrdiff_t>(n);
        // At most a unit and a byte wait; the rest of the room is for more.
        const std::size_t jaanud = p.tooreid - p.toorest;
        std::memmove(p.toored, p.toored + p.toorest, jaanud);
        p.toorest = 0;
        p.tooreid = jaanud;
        const std::ptrdiff_t loetud = loe_failist(p.fail, p.toored + jaanud, koht - jaanud);
        if (loetud < 0)
            return -1;
        p.tooreid += static_cast<std::size_t>(loetud);
        p.toored_lopus = loetud == 0;
    }
}

} // namespace

void alusta(Puhver& p, int fail) {
    p.fail = fail;
    p.algus = p.lopp = p.baidid;
    p.reas = p.lopus = p.viga = false;
    p.utf16 = false;
    // Two bytes tell UTF-16 by its mark, and are read apart, so that text
    // mode on Windows has taken no more than them when it is left. A pipe
    // may bring them one at a time.
    const auto loetud_baite = [&] { return static_cast<std::size_t>(p.lopp - p.baidid); };
    while (loetud_baite() < 2 && !p.lopus &&
           (loetud_baite() == 0 || p.baidid[0] == '\xff' || p.baidid[0] == '\xfe')) {
        const std::ptrdiff_t loetud = loe_failist(fail, p.lopp, 2 - loetud_baite());
        if (loetud > 0)
            p.lopp += loetud;
        p.lopus = loetud <= 0;
        p.viga = loetud < 0;
    }
    const std::string_view algus(p.baidid, loetud_baite());
    if (algus != "\xff\xfe" && algus != "\xfe\xff")
        return;
    const int reziim = loe_baite(fail);
    if (reziim < 0) {
        p.lopus = p.viga = true;
        return;
    }
    p.utf16 = true;
    p.suurem_ees = algus[0] == '\xfe';
    p.tekstireziim = reziim > 0;
    p.toored_lopus = p.teksti_lopp = false;
    p.toorest = p.tooreid = p.ootel_algus = p.ootel_lopp = 0;
    // U+FEFF, the mark, is in UTF-8 the mark of a UTF-8 file.
    std::memcpy(p.baidid, mark.data(), mark.size());
    p.lopp = p.baidid + mark.size();
}

void lisa(Puhver& p) {
    const auto jaanud = static_cast<std::size_t>(p.lopp - p.algus);
    std::memmove(p.baidid, p.algus, jaanud);
    p.algus = p.baidid;
    p.lopp = p.baidid + jaanud;
    const std::ptrdiff_t loetud =
        p.utf16 ? loe_utf16(p, p.lopp, koht - jaanud) : loe_failist(p.fail, p.lopp, koht - jaanud);
    if (loetud > 0)
        p.lopp += loetud;
    p.lopus = loetud <= 0;
    p.viga = loetud < 0;
}

// The first read may bring less than the mark, as a pipe may.
void jata_mark_vahele(Puhver& p) {
    while (static_cast<std::size_t>(p.lopp - p.algus) < mark.size() && !p.lopus)
        lisa(p);
    const std::string_view algus(p.algus, static_cast<std::size_t>(p.lopp - p.algus));
    if (algus.substr(0, mark.size()) == mark) {
        p.algus += mark.size();
        p.reas = true;
    }
}
