// The fuzzing target: runs the instrumented program on the district file
// that afl-fuzz has written and aborts, a crash to afl-fuzz, when the program
// crashes or its report is not the model's (tests/model.h).
//   valiarv_fuzz PROGRAM DISTRICT_FILE

#include "../tests/model.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: valiarv_fuzz PROGRAM DISTRICT_FILE\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail())
        std::abort();

    int out[2];
    if (pipe(out) != 0)
        std::abort();
    const pid_t pid = fork();
    if (pid < 0)
        std::abort();
    if (pid == 0) {
        // Ends with this process when afl-fuzz kills it for a hang.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // Not afl-fuzz's fork server, which is this process's; the shared
        // memory stays named in the environment, so the program's coverage
        // still counts.
        close(198);
        close(199);
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0)
            std::abort();
        got.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        std::abort();
    const Report want = model_report(file, false);
    if (got != want.out || WEXITSTATUS(status) != want.status)
        std::abort();
    return 0;
}
