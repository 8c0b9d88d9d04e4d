// The controls of the memory platform (memory_platform.cpp): a third
// implementation of platvorm.h, for the fuzz targets and never in a program
// we ship. The program's main runs on it in the caller's process: its file
// is bytes in memory, its reads bring as much as chosen, its stdout is a
// screen or not, and any open, read or write of it can fail.

#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace memory_platform {

struct Setup {
    // The file as the first open finds it, and as every later one does.
    std::string file[2];
    // The most that each read brings, in turn and over again; 0 is as much
    // as the program asks for. Empty: as much as it asks for, always.
    std::vector<std::size_t> reads;
    bool screen = false;     // whether stdout is a terminal or a console
    bool err_screen = false; // and stderr
    // Whether leaving the file's text mode finds one, as on Windows: the
    // program then does text mode's work on a UTF-16 file's text. No read
    // here is in text mode (which leaves a mark's two bytes as they are).
    bool text_mode = false;
    enum Fault { none, open, read, write } fault = none;
    int open_nr = 1;       // open, read: the open it comes in, the first or the second
    std::size_t at = 0;    // read: the bytes that open brings before its reads fail;
                           // write: which write fails, from 0, stdout's and stderr's counted
    bool for_good = false; // once, or for good: every later open, read of that open, or write
};

// Why a failed open or read failed, as the platform says it.
extern const char* const open_fails_because;
extern const char* const read_fails_because;

// Before each run of the program.
void start(const Setup& setup);

// What the program wrote.
const std::string& out();
const std::string& err();

} // namespace memory_platform
