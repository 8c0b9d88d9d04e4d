// valiarv: what depends on the platform and on the terminal.
//
// The one interface of platvorm_posix.cpp and platvorm_windows.cpp, of which
// a build has one. What each function says below holds on both.

#ifndef VALIARV_PLATVORM_H
#define VALIARV_PLATVORM_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The file that a Windows path names: on Windows the path itself; elsewhere
// drive X: is the folder x under the drive root, as WSL mounts drives.
std::string failitee(std::string_view windowsi_tee);

// The file opened for reading in the platform's text mode (on Windows CR LF
// reads as LF), or -1 if it cannot be.
int ava_fail(const std::string& tee);

// Reads what comes next, at most `kuni` bytes, and no more than one read
// brings: a pipe gives each line as it is written. Returns the count, 0 at
// the end of the file, -1 on an error.
std::ptrdiff_t loe_failist(int fail, char* baidid, std::size_t kuni);

// From here on the open file's reads bring its bytes as they are: returns 1
// if that left the platform's text mode (on Windows: CR LF read as LF, and a
// Ctrl-Z ends the file), whose work is then the caller's; 0 if there is
// none; -1 if it could not be left.
int loe_baite(int fail);

// Why the last ava_fail, loe_failist or loe_baite that failed did, in a few Estonian
// words, as the system answered it then: "ketast M: pole" (Windows),
// "kausta pole", "faili pole", "lugemiseks pole luba", "see on kaust" or
// "ei saa lugeda".
std::string pohjus();

void sulge_fail(int fail);

// Whether standard output is a person's screen: a console on Windows, a
// terminal elsewhere; not a file, a pipe or a device.
bool valjund_on_ekraan();

// The same of standard error.
bool veavoog_on_ekraan();

// Writes bytes to standard output as they are, at once, in one write where
// the system takes them whole (on Windows in text mode: LF as CR LF).
// Returns whether all of them were written.
bool kirjuta(std::string_view baidid);

// Writes the program's own text, in ISO 8859-1, to stdout or stderr. A file
// or a pipe gets these bytes as they are; a terminal gets the text as it
// shows it, so that a person reads "ä" and not what 0xE4 is there.
// Returns whether all of it was written.
bool kirjuta_tekst(std::FILE* voog, std::string_view tekst);

// The program's last step, given its exit status and returning it. On
// Windows, started from Explorer in a console of its own, it asks for Enter
// on a line of its own after an empty one and waits for it: the window stays
// until the report is read. Started any other way, or elsewhere, it writes
// nothing and does not wait.
int hoia_akent(int staatus);

#endif
