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

#include <cstdint>
#include <cwchar>
#include <string>

std::string failitee(std::string_view windowsi_tee) {
    return std::string(windowsi_tee);
}

namespace {

// Said when a failure is met, as the system's answer then; a later look
// might find otherwise.
std::string viimane_pohjus;

// The drive of a path such as M:\..., "M:", if there is no such drive;
// otherwise "".
std::string puuduv_ketas(std::string_view tee) {
    if (tee.size() < 3 || tee[1] != ':' || tee[2] != '\\')
        return "";
    const std::string ketas(tee.substr(0, 2));
    return GetDriveTypeA((ketas + '\\').c_str()) == DRIVE_NO_ROOT_DIR ? ketas : "";
}

void jata_meelde(DWORD viga, std::string_view tee) {
    if (viga == ERROR_PATH_NOT_FOUND || viga == ERROR_INVALID_DRIVE || viga == ERROR_BAD_NETPATH) {
        const std::string ketas = puuduv_ketas(tee);
        viimane_pohjus = ketas.empty() ? "kausta pole" : "ketast " + ketas + " pole";
    } else if (viga == ERROR_FILE_NOT_FOUND) {
        viimane_pohjus = "faili pole";
    } else if (viga == ERROR_ACCESS_DENIED) {
        viimane_pohjus = "lugemiseks pole luba";
    } else if (viga == ERROR_DIRECTORY) {
        viimane_pohjus = "see on kaust";
    } else {
        viimane_pohjus = "ei saa lugeda";
    }
}

} // namespace

// As the C runtime's _open opens it, but for backup semantics: a folder
// opens too, and is told from a file that may not be read, which without
// them fails the same way.
int ava_fail(const std::string& tee) {
    const HANDLE h = CreateFileA(tee.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        jata_meelde(GetLastError(), tee);
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION teave{};
    if (GetFileInformationByHandle(h, &teave) &&
        (teave.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(h);
        jata_meelde(ERROR_DIRECTORY, tee);
        return -1;
    }
    const int fail = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_RDONLY | _O_TEXT);
    if (fail < 0) {
        jata_meelde(GetLastError(), tee);
        CloseHandle(h);
    }
    return fail;
}

std::ptrdiff_t loe_failist(int fail, char* baidid, std::size_t kuni) {
    const int n = _read(fail, baidid, static_cast<unsigned>(kuni));
    if (n < 0)
        viimane_pohjus = "ei saa lugeda";
    return n;
}

std::string pohjus() {
    return viimane_pohjus;
}

int loe_baite(int fail) {
    if (_setmode(fail, _O_BINARY) != -1)
        return 1;
    viimane_pohjus = "ei saa lugeda";
    return -1;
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

// Text mode's LF as CR LF, made here, and written with the system's own
// call, as on POSIX: the echo is a write a line, and the C runtime's stream
// adds its lock and its copy to each. A part of up to 64 KiB, the reader's
// buffer, goes out in one write.
bool kirjuta_baidid(std::FILE* voog, std::string_view baidid) {
    static char tekst[2 * 65536];
    const HANDLE h = kasitseja(voog);
    while (!baidid.empty()) {
        std::size_t n = 0;
        std::size_t k = 0;
        for (; k < baidid.size() && n + 2 <= sizeof tekst; ++k) {
            if (baidid[k] == '\n')
                tekst[n++] = '\r';
            tekst[n++] = baidid[k];
        }
        baidid.remove_prefix(k);
        for (const char* p = tekst; n > 0;) {
            DWORD kirjutatud = 0;
            if (!WriteFile(h, p, static_cast<DWORD>(n), &kirjutatud, nullptr) || kirjutatud == 0)
                return false;
            p += kirjutatud;
            n -= kirjutatud;
        }
    }
    return true;
}

} // namespace

bool valjund_on_ekraan() {
    return on_konsool(kasitseja(stdout));
}

bool veavoog_on_ekraan() {
    return on_konsool(kasitseja(stderr));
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

} // namespace

int hoia_akent(int staatus) {
    const HANDLE sisend = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE valjund = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!explorerist_omas_konsoolis(sisend, valjund))
        return staatus;
    // Keys pressed while the report was written must not close it unread.
    FlushConsoleInputBuffer(sisend);
    // A key typed at it stands apart from it, as after Windows' own pause.
    if (!kirjuta_tekst(stdout, "\nAkna sulgemiseks vajutage Enter. "))
        return staatus;
    // Until a line ends, or the console's input does.
    wchar_t loetud[64];
    DWORD n = 0;
    while (ReadConsoleW(sisend, loetud, 64, &n, nullptr) && n > 0)
        if (std::wmemchr(loetud, L'\r', n) != nullptr || std::wmemchr(loetud, L'\n', n) != nullptr)
            break;
    return staatus;
}
