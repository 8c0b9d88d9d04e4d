// What valiarv should report for a district file, worked out the plain way,
// with the standard library's own line and integer reading: a second opinion
// that shares no code with the program.

#pragma once

#include <string>

struct Report {
    std::string out; // stdout, as a file or pipe gets it (not a terminal)
    int status = 0;
};

// The report for a district file of these bytes. `windows`: the program of
// Windows, which reads and writes in the C runtime's text mode.
Report model_report(const std::string& file, bool windows);

// The bytes a text-mode read of this file gives on Windows.
std::string windows_text_read(const std::string& file);
