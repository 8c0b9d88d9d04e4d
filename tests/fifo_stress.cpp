// Feeds the program a file through a FIFO at its path, both passes, as the
// tests do (open_for_program), many times over on one loaded core, and
// counts the runs whose output or status is not that of the same file as a
// regular file. A feeder that writes before the program's open has come back
// can give one pass's bytes to the other; on a busy core that shows.
//
//   valiarv_fifo_stress [--runs=N] [--cpu=N] [--busy=N] [--bytes=HEX]
//                       [--program=FILE] [--drive=DIR]
//
// --cpu pins the feeder, the program and --busy spinning processes (default
// 3) to that core (default 0); --bytes is the file (default ef, one byte).
// It uses the build's drive M:, so run it when no tests run.

#include "process.h"

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path district_file;

Result on_fifo(const std::string& bytes) {
    fs::remove(district_file);
    if (mkfifo(district_file.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo " + district_file.string());
    // A run takes milliseconds; one that raced waits at its second open.
    Options o;
    o.seconds = 2;
    Child c = start(o);
    std::thread feeder([&] {
        try {
            for (int pass = 0; pass < 2; ++pass) {
                const int w = open_for_program(c, district_file);
                write_all(w, bytes);
                close(w);
            }
        } catch (const std::exception&) {
            // The program has ended, or its deadline has come.
        }
    });
    Result r = finish(c);
    feeder.join();
    return r;
}

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    program = VALIARV_PROGRAM;
    fs::path drive = VALIARV_DRIVE;
    int runs = 100, cpu = 0, busy = 3;
    std::string bytes = "\xef";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const std::size_t eq = a.find('=');
        const std::string flag = a.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
        if (flag == "--runs")
            runs = std::stoi(value);
        else if (flag == "--cpu")
            cpu = std::stoi(value);
        else if (flag == "--busy")
            busy = std::stoi(value);
        else if (flag == "--bytes")
            bytes = from_hex(value);
        else if (flag == "--program")
            program = value;
        else if (flag == "--drive")
            drive = value;
        else {
            std::cerr << "valiarv_fifo_stress: unknown option " << a << "\n";
            return 2;
        }
    }
    district_file = drive / "Ulvikand" / "VRSK" / "Harjutused" / "ValiArv.txt";
    fs::create_directories(district_file.parent_path());

    // What the program says of the file when nothing races.
    fs::remove(district_file);
    {
        std::ofstream f(district_file, std::ios::binary);
        if (!(f << bytes && f.flush()))
            throw std::runtime_error("cannot write " + district_file.string());
    }
    const Result want = run();
    fs::remove(district_file);

    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
        std::perror("sched_setaffinity");
        return 2;
    }
    std::vector<pid_t> spinners;
    for (int i = 0; i < busy; ++i) {
        const pid_t p = fork();
        if (p == 0)
            for (volatile unsigned long n = 0;; n = n + 1) {
            }
        spinners.push_back(p);
    }

    int wrong = 0, hung = 0;
    for (int i = 0; i < runs; ++i) {
        const Result got = on_fifo(bytes);
        if (got.out != want.out || got.status != want.status) {
            ++wrong;
            hung += got.in_time ? 0 : 1;
        }
    }
    for (const pid_t p : spinners) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
    fs::remove(district_file);
    std::cout << wrong << " of " << runs << " runs differed from the regular file's (" << hung
              << " of them hung) on core " << cpu << " with " << busy << " busy processes\n";
    return wrong == 0 ? 0 : 1;
}
