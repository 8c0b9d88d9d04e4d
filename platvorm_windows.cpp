// valiarv on Windows: the C runtime's files, the console and its window.

#include "platvorm.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cwchar>
#include <string>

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

// Only a console has a console mode: a file, a pipe or NUL has none.
bool on_konsool(HANDLE h) {
    DWORD reziim = 0;
    return GetConsoleMode(h, &reziim) != 0;
}

HANDLE kasitseja(std::FILE* voog) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(voog)));
}

// stdout and stderr are unbuffered text-mode streams: each write goes out
// at once, its LF as CR LF.
bool kirjuta_baidid(std::FILE* voog, std::string_view baidid) {
    return std::fwrite(baidid.data(), 1, baidid.size(), voog) == baidid.size();
}

} // namespace

bool valjund_on_ekraan() {
    return on_konsool(kasitseja(stdout));
}

bool kirjuta(std::string_view baidid) {
    return kirjuta_baidid(stdout, baidid);
}

// A console shows bytes in its own code page, which is seldom ISO 8859-1;
// UTF-16 it shows right in any. ISO 8859-1 is the first 256 code points.
bool kirjuta_tekst(std::FILE* voog, std::string_view tekst) {
    const HANDLE konsool = kasitseja(voog);
    if (!on_konsool(konsool))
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
    if (!on_konsool(sisend) || !on_konsool(valjund))
        return false;
    DWORD protsessid[2];
    if (GetConsoleProcessList(protsessid, 2) != 1)
        return false;
    return _wcsicmp(vanema_nimi().c_str(), L"explorer.exe") == 0;
}

// The drive of a path such as M:\..., "M:", if there is no such drive;
// otherwise "".
std::string puuduv_ketas(std::string_view tee) {
    if (tee.size() < 3 || tee[1] != ':' || tee[2] != '\\')
        return "";
    const std::string ketas(tee.substr(0, 2));
    return GetDriveTypeA((ketas + '\\').c_str()) == DRIVE_NO_ROOT_DIR ? ketas : "";
}

} // namespace

int hoia_akent(int staatus, std::string_view otsitud_fail) {
    const HANDLE sisend = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE valjund = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!explorerist_omas_konsoolis(sisend, valjund))
        return staatus;
    // Keys pressed while the report was written must not close it unread.
    FlushConsoleInputBuffer(sisend);
    // A person who double-clicked it has no guide open, and most computers
    // have no drive M:.
    std::string tekst;
    if (!otsitud_fail.empty()) {
        const std::string ketas = puuduv_ketas(otsitud_fail);
        tekst = "Otsitud fail: " + std::string(otsitud_fail) +
                (ketas.empty() ? "" : " (ketast " + ketas + " pole)") + '\n';
    }
    // A key typed at it stands apart from it, as after Windows' own pause.
    if (!kirjuta_tekst(stdout, tekst + "\nAkna sulgemiseks vajutage Enter. "))
        return staatus;
    // Until a line ends, or the console's input does.
    wchar_t loetud[64];
    DWORD n = 0;
    while (ReadConsoleW(sisend, loetud, 64, &n, nullptr) && n > 0)
        if (std::wmemchr(loetud, L'\r', n) != nullptr || std::wmemchr(loetud, L'\n', n) != nullptr)
            break;
    return staatus;
}
