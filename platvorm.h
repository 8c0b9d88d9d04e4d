// valiarv: what depends on the platform and on the terminal.

#ifndef VALIARV_PLATVORM_H
#define VALIARV_PLATVORM_H

#include <cstdio>
#include <string>
#include <string_view>

// The file that a Windows path names: on Windows the path itself; elsewhere
// drive X: is the folder x under the drive root, as WSL mounts drives.
std::string failitee(std::string_view windowsi_tee);

// Writes the program's own text, in ISO 8859-1, to stdout or stderr. A file
// or a pipe gets these bytes as they are; a terminal gets the text as it
// shows it, so that a person reads "ä" and not what 0xE4 is there.
// Returns whether all of it was written.
bool kirjuta_tekst(std::FILE* voog, std::string_view tekst);

#endif
