#include "platvorm.h"

namespace {

bool kirjuta_baidid(std::FILE* voog, std::string_view baidid) {
    return std::fwrite(baidid.data(), 1, baidid.size(), voog) == baidid.size();
}

} // namespace

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

std::string failitee(std::string_view windowsi_tee) {
    return std::string(windowsi_tee);
}

// A console shows bytes in its own code page, which is seldom ISO 8859-1;
// UTF-16 it shows right in any. ISO 8859-1 is the first 256 code points.
bool kirjuta_tekst(std::FILE* voog, std::string_view tekst) {
    const HANDLE konsool = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(voog)));
    DWORD reziim = 0;
    if (!GetConsoleMode(konsool, &reziim))
        return kirjuta_baidid(voog, tekst);
    std::wstring utf16;
    for (const char c : tekst) {
        if (c == '\n')
            utf16 += L'\r'; // as text mode writes it
        utf16 += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    const wchar_t* p = utf16.data();
    DWORD jaanud = static_cast<DWORD>(utf16.size());
    while (jaanud > 0) {
        DWORD kirjutatud = 0;
        if (!WriteConsoleW(konsool, p, jaanud, &kirjutatud, nullptr) || kirjutatud == 0)
            return false;
        p += kirjutatud;
        jaanud -= kirjutatud;
    }
    return true;
}

#else

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstring>

#ifndef VALIARV_DRIVE_ROOT
#define VALIARV_DRIVE_ROOT "/mnt"
#endif

std::string failitee(std::string_view windowsi_tee) {
    std::string tee(windowsi_tee);
    for (char& c : tee)
        if (c == '\\')
            c = '/';
    if (tee.size() > 1 && tee[1] == ':' && tee[0] >= 'A' && tee[0] <= 'Z')
        tee.replace(0, 2,
                    std::string(VALIARV_DRIVE_ROOT) + '/' + static_cast<char>(tee[0] - 'A' + 'a'));
    return tee;
}

namespace {

// Whether the stream is a terminal and the locale that the environment names
// for characters is UTF-8. The locale is looked up apart from the program's
// own, which stays "C": numbers are read and written as before.
bool utf8_terminal(std::FILE* voog) {
    if (!isatty(fileno(voog)))
        return false;
    const locale_t keskkonna = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (keskkonna == static_cast<locale_t>(0))
        return false;
    const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, keskkonna), "UTF-8") == 0;
    freelocale(keskkonna);
    return utf8;
}

} // namespace

// Any other terminal keeps the bytes: the ISO 8859 sets and the Windows code
// pages of a Latin terminal have "ä" at 0xE4, and in the C locale nothing
// tells better.
bool kirjuta_tekst(std::FILE* voog, std::string_view tekst) {
    if (!utf8_terminal(voog))
        return kirjuta_baidid(voog, tekst);
    std::string utf8;
    for (const char c : tekst) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | b >> 6);
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return kirjuta_baidid(voog, utf8);
}

#endif
