// valiarv on Linux and other POSIX systems: file descriptors and terminals.

#include "platvorm.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// A folder opened only to look up a name in it needs no right to list it.
#ifndef O_PATH
#define O_PATH O_RDONLY
#endif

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

// Said when a failure is met, since errno goes with the next call.
std::string viimane_pohjus;

void jata_meelde(int viga, const char* kausta_puudumisel) {
    if (viga == ENOENT || viga == ENOTDIR)
        viimane_pohjus = kausta_puudumisel;
    else if (viga == EACCES || viga == EPERM)
        viimane_pohjus = "lugemiseks pole luba";
    else if (viga == EISDIR)
        viimane_pohjus = "see on kaust";
    else
        viimane_pohjus = "ei saa lugeda";
}

} // namespace

// The folder first, then the file in it: a missing folder and a missing file
// both fail with ENOENT, and only the step that fails tells them apart.
int ava_fail(const std::string& tee) {
    const std::size_t kaldkriips = tee.rfind('/');
    int kaust = AT_FDCWD;
    if (kaldkriips != std::string::npos) {
        const std::string kausta_tee = kaldkriips == 0 ? "/" : tee.substr(0, kaldkriips);
        kaust = open(kausta_tee.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (kaust < 0) {
            jata_meelde(errno, "kausta pole");
            return -1;
        }
    }
    // npos + 1 is 0: a bare name is the whole path.
    const int fail = openat(kaust, tee.c_str() + (kaldkriips + 1), O_RDONLY | O_CLOEXEC);
    if (fail < 0)
        jata_meelde(errno, "faili pole");
    if (kaust != AT_FDCWD)
        close(kaust);
    return fail;
}

std::ptrdiff_t loe_failist(int fail, char* baidid, std::size_t kuni) {
    ssize_t n;
    do
        n = read(fail, baidid, kuni);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        jata_meelde(errno, "ei saa lugeda");
    return n;
}

// Files have no text mode here.
int loe_baite(int) {
    return 0;
}

std::string pohjus() {
    return viimane_pohjus;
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

bool valjund_on_ekraan() {
    return isatty(STDOUT_FILENO) == 1;
}

bool veavoog_on_ekraan() {
    return isatty(STDERR_FILENO) == 1;
}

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
