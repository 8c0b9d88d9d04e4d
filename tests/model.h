// What valiarv should report for a district file, worked out the plain way,
// with the standard library's own line and integer reading: a second opinion
// that shares no code with the program.

#pragma once

#include <cstddef>
#include <optional>
#include <string>

struct Report {
    std::string out; // stdout, as a file or pipe gets it (not a terminal)
    std::string err;
    int status = 0;
};

// A fault of the file or of stdout, as the fuzz targets' memory platform
// makes it. Offsets count the bytes as read (of a UTF-16 file too), so faults
// are of the Linux program only.
struct Fault {
    enum Kind { none, open, read, write } kind = none;
    int open_nr = 1;       // open, read: of the first open of the file or the second
    std::size_t at = 0;    // read: the bytes that open brings before its reads fail;
                           // write: which write to stdout fails, from 0
    bool for_good = false; // write: the writes after it fail too, stderr's as well
    std::string why;       // open, read: why it failed, as the platform says
};

// What the program meets beside the file.
struct Circumstances {
    // The program of Windows, which reads and writes in the C runtime's text
    // mode.
    bool windows = false;
    // The memory platform's text mode, which the program does itself on the
    // text of a UTF-16 file, and which is the file's bytes as they are
    // otherwise.
    bool text_mode = false;
    bool screen = false; // stdout is a terminal or a console
    // If stderr is one too, the file as the program names it there when it
    // cannot open or read it; else empty.
    std::string looked_for;
    // The file as the second open finds it, if it has changed.
    std::optional<std::string> second;
    // What the program reads at a time, and the most it writes of a line at
    // once.
    std::size_t buffer = 65536;
    Fault fault;
};

Report model_report(const std::string& file, const Circumstances& c);

// The report for a district file of these bytes, to a file or a pipe, with
// no fault. `windows`: the program of Windows.
Report model_report(const std::string& file, bool windows);

// The bytes a text-mode read of this file gives on Windows.
std::string windows_text_read(const std::string& file);
