#include "platvorm.h"

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cwchar>

std::string failitee(std::string_view windowsi_tee) {
    return std::string(windowsi_tee);
}

int ava_fail(const std::string& tee) {
    return _open(tee.c_str(), _O_RDONLY | _O_TEXT);
}

std::ptrdiff_t loe_failist(int fail, char* baidid, std::size_t kuni) {
    return _read(fail, baidid, static_cast<unsigned>(kuni));
}

void sulge_fail(int fail) {
    _close(fail);
}

namespace {

// stdout and stderr are unbuffered text-mode streams: each write goes out
// at once, its LF as CR LF.
bool kirjuta_baidid(std::FILE* voog, std::string_view baidid) {
    return std::fwrite(baidid.data(), 1, baidid.size(), voog) == baidid.size();
}

} // namespace

bool kirjuta(std::string_view baidid) {
    return kirjuta_baidid(stdout, baidid);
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

namespace {

// The name of the program that started this one, or "" if that cannot be
// told.
std::wstring vanema_nimi() {
    const HANDLE protsessid = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (protsessid == INVALID_HANDLE_VALUE)
        return L"";
    const DWORD mina = GetCurrentProcessId();
    DWORD vanem = 0;
    std::wstring nimi;
    PROCESSENTRY32W p{};
    p.dwSize = sizeof p;
    for (BOOL on = Process32FirstW(protsessid, &p); on; on = Process32NextW(protsessid, &p))
        if (p.th32ProcessID == mina)
            vanem = p.th32ParentProcessID;
    if (vanem != 0)
        for (BOOL on = Process32FirstW(protsessid, &p); on; on = Process32NextW(protsessid, &p))
            if (p.th32ProcessID == vanem)
                nimi = p.szExeFile;
    CloseHandle(protsessid);
    // Only the file's name counts, wherever it is.
    const std::size_t kaldkriips = nimi.find_last_of(L"\\/");
    return kaldkriips == std::wstring::npos ? nimi : nimi.substr(kaldkriips + 1);
}

// A double-click in Explorer gives a console program a console of its own,
// which closes with it. Anything else that starts it in a console of its
// own (Task Scheduler, a shortcut from another program) is no person
// looking at it, and a console that another process shares stays open.
bool explorerist_omas_konsoolis(HANDLE sisend, HANDLE valjund) {
    DWORD reziim = 0;
    if (!GetConsoleMode(sisend, &reziim) || !GetConsoleMode(valjund, &reziim))
        return false;
    DWORD protsessid[2];
    if (GetConsoleProcessList(protsessid, 2) != 1)
        return false;
    return _wcsicmp(vanema_nimi().c_str(), L"explorer.exe") == 0;
}

} // namespace

int hoia_akent(int staatus) {
    const HANDLE sisend = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE valjund = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!explorerist_omas_konsoolis(sisend, valjund))
        return staatus;
    // Keys pressed while the report was written must not close it unread.
    FlushConsoleInputBuffer(sisend);
    const wchar_t palve[] = L"\r\nAkna sulgemiseks vajutage Enter.";
    DWORD kirjutatud = 0;
    if (!WriteConsoleW(valjund, palve, static_cast<DWORD>(std::wcslen(palve)), &kirjutatud,
                       nullptr))
        return staatus;
    // Until a line ends, or the console's input does.
    wchar_t loetud[64];
    DWORD n = 0;
    while (ReadConsoleW(sisend, loetud, 64, &n, nullptr) && n > 0)
        if (std::wmemchr(loetud, L'\r', n) != nullptr || std::wmemchr(loetud, L'\n', n) != nullptr)
            break;
    return staatus;
}

#else

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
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

int ava_fail(const std::string& tee) {
    return open(tee.c_str(), O_RDONLY | O_CLOEXEC);
}

std::ptrdiff_t loe_failist(int fail, char* baidid, std::size_t kuni) {
    ssize_t n;
    do
        n = read(fail, baidid, kuni);
    while (n < 0 && errno == EINTR);
    return n;
}

void sulge_fail(int fail) {
    close(fail);
}

namespace {

// Straight to the descriptor: stdio would only copy the bytes once more. A
// write that the system takes in part is carried on from where it stopped.
bool kirjuta_baidid(int fd, std::string_view baidid) {
    for (;;) {
        const ssize_t n = write(fd, baidid.data(), baidid.size());
        if (n == static_cast<ssize_t>(baidid.size()))
            return true;
        if (n > 0)
            baidid.remove_prefix(static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            return false;
    }
}

// Whether the stream is a terminal and the locale that the environment names
// for characters is UTF-8. The locale is looked up apart from the program's
// own, which stays "C": numbers are read and written as before.
bool utf8_terminal(int fd) {
    if (!isatty(fd))
        return false;
    const locale_t keskkonna = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (keskkonna == static_cast<locale_t>(0))
        return false;
    const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, keskkonna), "UTF-8") == 0;
    freelocale(keskkonna);
    return utf8;
}

} // namespace

bool kirjuta(std::string_view baidid) {
    return kirjuta_baidid(STDOUT_FILENO, baidid);
}

// Any other terminal keeps the bytes: the ISO 8859 sets and the Windows code
// pages of a Latin terminal have "ä" at 0xE4, and in the C locale nothing
// tells better.
bool kirjuta_tekst(std::FILE* voog, std::string_view tekst) {
    const int fd = fileno(voog);
    if (!utf8_terminal(fd))
        return kirjuta_baidid(fd, tekst);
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
    return kirjuta_baidid(fd, utf8);
}

// No window here closes with the program.
int hoia_akent(int staatus) {
    return staatus;
}

#endif
