// How the tests run valiarv: as a process of its own, with its standard
// streams on pipes, a file or a pseudo-terminal, its own environment and
// limits, and a deadline; and how they feed a FIFO at its path.

#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The program under test, and what starts it (e.g. Wine); empty to run it natively.
extern std::string program;
extern std::string runner;
// A Windows program that sets the console's output code page and then runs
// the program: codepage.exe CODEPAGE PROGRAM [ARGUMENT...]; empty where there is none.
extern std::string code_page_program;

struct Result {
    std::string out;
    std::string err;
    std::size_t out_bytes = 0; // all that came on stdout, kept or not
    int status = -1;           // exit status, or 128 + the signal that ended it
    double seconds = 0;        // from its start to its end
    bool in_time = true;       // false if it was killed at its deadline
};

// Which of the program's streams is a terminal, shown to the test as it is
// written: the terminal does not turn LF into CR LF. Both: one terminal for
// both, as a person's, which the test reads as stdout.
enum class Terminal { None, Stdout, Stderr, Both };

struct Options {
    std::vector<std::string> args;
    std::string code_page;     // the console's, set by code_page_program
    bool stdout_input = false; // and stdout the console's input, which takes no text
    int stdout_fd = -1;        // instead of a pipe to the test
    Terminal terminal = Terminal::None;
    // NAME=value added to the program's environment. The locale variables the
    // tests inherit are never passed on.
    std::vector<std::string> env;
    rlim_t address_space = 0;                 // a limit on it, 0 for none
    rlim_t file_size = 0;                     // a limit on the files it writes, 0 for none
    std::size_t keep_out = std::string::npos; // how much of the end of stdout to keep
    int seconds = 60;
    // A Windows program and its arguments that start the program, given its
    // path and arguments after them.
    std::vector<std::string> starter;
};

// A started program, in a process group of its own with whatever starts it.
// However its test ends, the program ends with it: what is still running is
// killed and reaped.
struct Child {
    pid_t pid = -1;
    bool waited = false; // for its end, by finish
    int out = -1;
    int err = -1;
    int in = -1; // held open and never written: the program must not wait on it
    std::size_t keep_out = std::string::npos;
    std::chrono::steady_clock::time_point started, deadline;

    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    ~Child();
};

Child start(const Options& o);

// Reads what the program writes until `enough` says so, both streams end, or
// the deadline passes. Returns false on the deadline.
bool collect(Child& c, Result& r, const std::function<bool(const Result&)>& enough);

// Reads the rest, waits for the program to end and takes its status. A
// program that outlives its deadline is killed, and the test fails.
Result finish(Child& c, Result r = {});

Result run(const Options& o = {});

// Each deadline is this many times the one given: an emulated program, beside
// others on a few cores, can take many times as long as alone, and only a
// program that hangs should meet its deadline. 1 unless a test sets it.
extern int deadline_scale;

// Opens the FIFO at `file` for writing once the program opens it for reading,
// and returns once the program holds it. Before its second open the program
// must have let go of the first, or what is written would go with the pipe it
// closes.
int open_for_program(const Child& c, const std::filesystem::path& file);

// Under Wine the program's open of a FIFO does not wait for a writer, and a
// read before the writer has come finds the file ended. This opens a writer
// of the FIFO at `file` before the program starts; for one read only, as
// the file ends when it is closed.
int open_before_program(const std::filesystem::path& file);

// Waits until the program has the FIFO of the writer `fd` open for reading.
void wait_for_program(const Child& c, int fd);

// Writes all of `bytes`; false when it cannot (errno tells why).
bool write_all(int fd, const std::string& bytes);

// Waits up to ten seconds (times deadline_scale) until the reader of the FIFO of the writer `fd`
// has taken all that was written to it; false if it has not.
bool read_up(int fd);

// The id of the resource of `type` ("DRIVES", "WINES") that CTest's resource
// groups gave this test, or "" outside them.
std::string given_resource(const std::string& type);

// Under CTest's resource groups a test gets a drive of its own, one of the
// folders in `drives`: its folder is mounted at `root`, the program's drive
// root, which is fixed when the program is built, in a mount namespace of
// the test's own (in a user namespace too where it is not root) that the
// program inherits; where none can be made, it waits for the drive root
// itself, held by one test at a time. Outside CTest's groups it does
// nothing. Call it before any thread.
void take_own_drive(const std::filesystem::path& root, const std::filesystem::path& drives);
