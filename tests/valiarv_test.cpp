// Runs the built valiarv as its users do: a district file at the fixed path,
// the program started with an open but silent standard input, and its exact
// output and exit status compared.
//
// Options point the tests at another build of the program:
//   --program=FILE   the program
//   --runner=FILE    what starts it (e.g. Wine), given the program and its arguments
//   --drive=DIR      the folder that is its drive M:
//   --line-end=crlf  it writes Windows line ends

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

std::string program = VALIARV_PROGRAM;
std::string runner;
fs::path drive = VALIARV_DRIVE;
bool crlf = false;
fs::path district_file;

// Windows text mode ends every line written with CR LF. A CR that already
// stands before LF is the echo of a CR LF line, which text mode reads as LF.
std::string on_platform(const std::string& text) {
    if (!crlf)
        return text;
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            s += '\r';
        s += text[i];
    }
    return s;
}

#define SKIP_UNLESS_NATIVE()                                                                       \
    if (!runner.empty())                                                                           \
    GTEST_SKIP() << "needs the program to run natively"

struct Result {
    std::string out;
    std::string err;
    int status = -1; // exit status, or 128 + the signal that ended it
};

struct Options {
    std::vector<std::string> args;
    int stdout_fd = -1;                       // instead of a pipe to the test
    std::vector<std::string> env;             // NAME=value added to the program's environment
    rlim_t address_space = 0;                 // a limit on it, 0 for none
    std::size_t keep_out = std::string::npos; // how much of the end of stdout to keep
    int seconds = 60;
};

struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    int in = -1; // held open and never written: the program must not wait on it
    std::size_t keep_out = std::string::npos;
    std::chrono::steady_clock::time_point deadline;
};

Child start(const Options& o) {
    int out[2], err[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: "s + std::strerror(errno));
    std::vector<std::string> words;
    if (!runner.empty())
        words.push_back(runner);
    words.push_back(program);
    words.insert(words.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork: "s + std::strerror(errno));
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(o.stdout_fd >= 0 ? o.stdout_fd : out[1], 1);
        dup2(err[1], 2);
        for (const std::string& e : o.env)
            putenv(const_cast<char*>(e.c_str()));
        if (o.address_space != 0) {
            const rlimit l{o.address_space, o.address_space};
            setrlimit(RLIMIT_AS, &l);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    close(in[0]);
    if (o.keep_out != std::string::npos)
        fcntl(out[0], F_SETPIPE_SZ, 1 << 20); // fewer wake-ups for a long output
    Child c;
    c.pid = pid;
    c.out = out[0];
    c.err = err[0];
    c.in = in[1];
    c.keep_out = o.keep_out;
    c.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
    return c;
}

// Reads what the program writes until `until` says it is enough, both streams
// end, or the deadline passes. Returns false on the deadline.
template <class Enough> bool collect(Child& c, Result& r, Enough until) {
    char buf[1 << 16];
    while ((c.out >= 0 || c.err >= 0) && !until(r)) {
        const auto left = c.deadline - std::chrono::steady_clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        if (ms <= 0)
            return false;
        pollfd p[2] = {{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
        if (poll(p, 2, static_cast<int>(ms)) < 0 && errno != EINTR)
            throw std::runtime_error("poll: "s + std::strerror(errno));
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? c.out : c.err;
            if (fd < 0 || p[i].revents == 0)
                continue;
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
                if (c.keep_out != std::string::npos && r.out.size() > 2 * c.keep_out)
                    r.out.erase(0, r.out.size() - c.keep_out);
            } else {
                close(fd);
                fd = -1;
            }
        }
    }
    return true;
}

Result finish(Child& c, Result r = {}) {
    const bool in_time = collect(c, r, [](const Result&) { return false; });
    if (!in_time) {
        kill(c.pid, SIGKILL);
        ADD_FAILURE() << "the program did not end in time";
    }
    for (int fd : {c.out, c.err, c.in})
        if (fd >= 0)
            close(fd);
    if (r.out.size() > c.keep_out)
        r.out.erase(0, r.out.size() - c.keep_out);
    int status = 0;
    waitpid(c.pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

Result run(const Options& o = {}) {
    Child c = start(o);
    return finish(c);
}

void put(const std::string& bytes) {
    std::ofstream f(district_file, std::ios::binary);
    f << bytes;
    ASSERT_TRUE(f.flush()) << district_file;
}

const std::string example = "1 200 120\n2 400 300\n3 250 100\n4 100 61\n";

// The report that follows the echo.
std::string report(const std::string& overall, const std::string& lower,
                   const std::string& higher) {
    return overall + "%\n\nV\xe4iksem aktiivsus:\n" + lower + "\nSuurem aktiivsus:\n" + higher;
}

const std::string example_report = report("61", "1: 60%\n3: 40%\n", "2: 75%\n4: 61%\n");

std::string bad_line(int n, const std::string& what) {
    return "Vigane rida " + std::to_string(n) + ": " + what + "\n";
}

const std::string not_three = "oodati kolme t\xe4isarvu!";
const std::string cannot_open = "Faili ei saa avada!\n";

class Valiarv : public testing::Test {
  protected:
    void SetUp() override {
        fs::remove_all(district_file);
        fs::create_directories(district_file.parent_path());
    }
    void TearDown() override { fs::remove_all(district_file); }
};

// Each row of a table is a test named after it.
template <class Row> std::string by_name(const testing::TestParamInfo<Row>& i) {
    return i.param.name;
}

// One row a case: what stands at the path, the whole output, the status.
enum class At { File, Nothing, Folder };

struct Case {
    const char* name;
    At at;
    std::string input;
    std::string out;
    int status;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Cases : public Valiarv, public testing::WithParamInterface<Case> {};

TEST_P(Cases, Output) {
    const Case& c = GetParam();
    if (c.at == At::File)
        put(c.input);
    else if (c.at == At::Folder)
        fs::create_directory(district_file);
    const Result r = run();
    EXPECT_EQ(r.out, on_platform(c.out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
}

const Case cases[] = {
    // The report
    {"worked_example", At::File, example, example + example_report, 0},
    {"no_final_line_feed", At::File, "1 200 120\n2 400 300\n3 250 100\n4 100 61",
     example + example_report, 0},
    {"crlf_lines_echoed_as_read", At::File, "1 200 120\r\n2 400 300\r\n3 250 100\r\n4 100 61\r\n",
     "1 200 120\r\n2 400 300\r\n3 250 100\r\n4 100 61\r\n" + example_report, 0},
    {"blanks_tabs_kept_in_echo", At::File, "1   200\t120\n\t2 400  300 \n3\v250\f100\n4 100 61\n",
     "1   200\t120\n\t2 400  300 \n3\v250\f100\n4 100 61\n" + example_report, 0},
    {"signs", At::File, "+7 100 -3\n", "+7 100 -3\n" + report("-3", "", "7: -3%\n"), 0},
    {"leading_zeros", At::File, "007 0200 0120\n", "007 0200 0120\n" + report("60", "", "7: 60%\n"),
     0},
    {"minus_separates_integers", At::File, "1-2-3\n", "1-2-3\n" + report("150", "", "1: 150%\n"),
     0},
    {"equal_goes_higher", At::File, "1 1000 619\n2 1000 605\n",
     "1 1000 619\n2 1000 605\n" + report("61", "2: 60%\n", "1: 61%\n"), 0},
    {"single_district", At::File, "5 300 150\n", "5 300 150\n" + report("50", "", "5: 50%\n"), 0},
    {"all_equal", At::File, "1 100 50\n2 200 100\n",
     "1 100 50\n2 200 100\n" + report("50", "", "1: 50%\n2: 50%\n"), 0},
    {"truncated_not_rounded", At::File, "1 3 2\n", "1 3 2\n" + report("66", "", "1: 66%\n"), 0},
    {"overall_from_totals", At::File, "1 100 10\n2 900 810\n",
     "1 100 10\n2 900 810\n" + report("82", "1: 10%\n", "2: 90%\n"), 0},
    {"file_order_and_repeats", At::File, "3 100 90\n1 100 10\n3 100 50\n",
     "3 100 90\n1 100 10\n3 100 50\n" + report("50", "1: 10%\n", "3: 90%\n3: 50%\n"), 0},
    {"product_beyond_32_bits", At::File, "1 30000000 25000000\n",
     "1 30000000 25000000\n" + report("83", "", "1: 83%\n"), 0},
    {"totals_beyond_32_bits", At::File, "1 2000000000 1000000000\n2 2000000000 1500000000\n",
     "1 2000000000 1000000000\n2 2000000000 1500000000\n" + report("62", "1: 50%\n", "2: 75%\n"),
     0},
    {"overall_beyond_32_bits", At::File, "1 2 30000000\n2 -1 0\n",
     "1 2 30000000\n2 -1 0\n" + report("3000000000", "1: 1500000000%\n2: 0%\n", ""), 0},
    {"percentage_at_32_bit_limits", At::File, "1 1 21474836\n2 -1 21474836\n3 2 0\n",
     "1 1 21474836\n2 -1 21474836\n3 2 0\n" +
         report("2147483600", "2: -2147483600%\n3: 0%\n", "1: 2147483600%\n"),
     0},
    {"integer_extremes", At::File, "-2147483648 2147483647 -2147483648\n",
     "-2147483648 2147483647 -2147483648\n" + report("-100", "", "-2147483648: -100%\n"), 0},

    // The file cannot be read
    {"missing_file", At::Nothing, "", cannot_open, 1},
    {"path_is_a_folder", At::Folder, "", cannot_open, 1},
    {"empty_file", At::File, "", "Failis pole ringkondi!\n", 1},

    // A line without exactly three integers
    {"empty_line", At::File, "1 200 120\n\n2 400 300\n",
     "1 200 120\n\n2 400 300\n" + bad_line(2, not_three), 1},
    {"only_a_line_feed", At::File, "\n", "\n" + bad_line(1, not_three), 1},
    {"blank_line", At::File, "1 200 120\n \t \n", "1 200 120\n \t \n" + bad_line(2, not_three), 1},
    {"two_integers", At::File, "1 200\n", "1 200\n" + bad_line(1, not_three), 1},
    {"four_integers", At::File, "1 200 120 5\n", "1 200 120 5\n" + bad_line(1, not_three), 1},
    {"fraction", At::File, "1 200 12.5\n", "1 200 12.5\n" + bad_line(1, not_three), 1},
    {"letter_after_integer", At::File, "1 200 120x\n", "1 200 120x\n" + bad_line(1, not_three), 1},
    {"word", At::File, "1 kakssada 120\n", "1 kakssada 120\n" + bad_line(1, not_three), 1},
    {"two_signs", At::File, "1 +-200 120\n", "1 +-200 120\n" + bad_line(1, not_three), 1},
    {"lone_sign", At::File, "1 200 +\n", "1 200 +\n" + bad_line(1, not_three), 1},
    {"above_32_bits", At::File, "1 2147483648 120\n", "1 2147483648 120\n" + bad_line(1, not_three),
     1},
    {"below_32_bits", At::File, "1 200 -2147483649\n",
     "1 200 -2147483649\n" + bad_line(1, not_three), 1},
    {"nul_byte", At::File, "1 200 120\0\n"s, "1 200 120\0\n"s + bad_line(1, not_three), 1},
    {"checks_on_a_line_in_order", At::File, "1 0 x\n", "1 0 x\n" + bad_line(1, not_three), 1},

    // Values that give no percentage
    {"no_eligible_voters", At::File, "1 200 120\n2 0 0\n",
     "1 200 120\n2 0 0\n" + bad_line(2, "valijate arv on 0!"), 1},
    {"percentage_above_32_bits", At::File, "1 1 21474837\n",
     "1 1 21474837\n" + bad_line(1, "protsent on liiga suur!"), 1},
    {"percentage_below_32_bits", At::File, "1 -1 21474837\n",
     "1 -1 21474837\n" + bad_line(1, "protsent on liiga suur!"), 1},
    {"first_failing_line_wins", At::File, "1 200 120\n2 0 0\n3 x\n",
     "1 200 120\n2 0 0\n3 x\n" + bad_line(2, "valijate arv on 0!"), 1},
    {"no_eligible_voters_in_total", At::File, "1 5 1\n2 -5 1\n",
     "1 5 1\n2 -5 1\nValijate koguarv on 0!\n", 1},
};

INSTANTIATE_TEST_SUITE_P(Table, Cases, testing::ValuesIn(cases), by_name<Case>);

TEST_F(Valiarv, ArgumentsAreIgnored) {
    put(example);
    Options o;
    o.args = {"--help", "-", district_file.string()};
    const Result r = run(o);
    EXPECT_EQ(r.out, on_platform(example + example_report));
    EXPECT_EQ(r.status, 0);
}

// The echo reaches a reader line by line, each line before the next is read.
// The second read of the file may find it changed.
struct FifoCase {
    const char* name;
    std::vector<std::string> first; // written one at a time, the last without a line feed
    std::string second;
    std::string rest; // the output after the echo
    int status;
};

void PrintTo(const FifoCase& c, std::ostream* os) {
    *os << c.name;
}

class Fifo : public Valiarv, public testing::WithParamInterface<FifoCase> {};

// Whether the program holds the file at the path open.
bool holds_open(const Child& c) {
    const fs::path file = fs::canonical(district_file);
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(c.pid) + "/fd")) {
        std::error_code e;
        if (fs::read_symlink(fd.path(), e) == file)
            return true;
    }
    return false;
}

// Opens the FIFO at the path for writing once the program opens it for
// reading. Before its second open the program must have let go of the
// first, or what is written would go with the pipe it closes.
int open_for_program(const Child& c) {
    while (holds_open(c)) {
        if (std::chrono::steady_clock::now() > c.deadline)
            throw std::runtime_error("the program keeps the file open");
        usleep(1000);
    }
    for (;;) {
        const int fd = open(district_file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, 0);
            return fd;
        }
        if (errno != ENXIO || std::chrono::steady_clock::now() > c.deadline)
            throw std::runtime_error("open FIFO: "s + std::strerror(errno));
        usleep(1000);
    }
}

void write_all(int fd, const std::string& s) {
    ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

TEST_P(Fifo, EchoArrivesLineByLine) {
    SKIP_UNLESS_NATIVE();
    const FifoCase& f = GetParam();
    ASSERT_EQ(mkfifo(district_file.c_str(), 0600), 0);
    Options o;
    o.seconds = 10;
    Child c = start(o);
    Result r;
    std::string echo;
    int w = open_for_program(c);
    for (std::size_t i = 0; i < f.first.size(); ++i) {
        write_all(w, f.first[i]);
        echo += f.first[i];
        if (i + 1 == f.first.size()) {
            // A last line without a line feed ends only with the file.
            close(w);
            echo += '\n';
        }
        ASSERT_TRUE(collect(c, r, [&](const Result& x) { return x.out.size() >= echo.size(); }));
        ASSERT_EQ(r.out, echo) << "after line " << i + 1;
    }
    w = open_for_program(c);
    write_all(w, f.second);
    close(w);
    r = finish(c, r);
    EXPECT_EQ(r.out, echo + f.rest);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, f.status);
}

const std::vector<std::string> example_lines = {"1 200 120\n", "2 400 300\n", "3 250 100\n",
                                                "4 100 61"};

const FifoCase fifo_cases[] = {
    {"unchanged", example_lines, example, example_report, 0},
    {"line_missing_on_second_read", example_lines, "1 200 120\n2 400 300\n3 250 100\n",
     bad_line(4, not_three), 1},
    {"line_added_before_second_read", example_lines, example + "5 100 100\n", example_report, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, Fifo, testing::ValuesIn(fifo_cases), by_name<FifoCase>);

// A write that fails is never a success; the one message left goes to stderr.
struct FullCase {
    const char* name;
    At at;
    std::string input;
};

void PrintTo(const FullCase& c, std::ostream* os) {
    *os << c.name;
}

class StdoutFull : public Valiarv, public testing::WithParamInterface<FullCase> {};

TEST_P(StdoutFull, ReportedOnStderr) {
    if (GetParam().at == At::File)
        put(GetParam().input);
    Options o;
    o.stdout_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(o.stdout_fd, 0);
    const Result r = run(o);
    close(o.stdout_fd);
    EXPECT_EQ(r.err, on_platform("V\xe4ljundit ei saa kirjutada!\n"));
    EXPECT_EQ(r.status, 1);
}

const FullCase full_cases[] = {
    {"echo", At::File, example},
    {"message", At::Nothing, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, StdoutFull, testing::ValuesIn(full_cases), by_name<FullCase>);

// Opens and reads that fail after the file was found: a preloaded library
// makes them fail, as a permission or a failing disk would.
struct IoCase {
    const char* name;
    const char* fail; // which open of the file fails, or whose reads fail
    std::string out;
};

void PrintTo(const IoCase& c, std::ostream* os) {
    *os << c.name;
}

class IoFault : public Valiarv, public testing::WithParamInterface<IoCase> {};

TEST_P(IoFault, CannotOpen) {
    SKIP_UNLESS_NATIVE();
    put(example);
    Options o;
    o.env = {"LD_PRELOAD="s + VALIARV_FAILIO, "VALIARV_FAIL="s + GetParam().fail,
             "ASAN_OPTIONS=verify_asan_link_order=0"};
    const Result r = run(o);
    EXPECT_EQ(r.out, GetParam().out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

const IoCase io_cases[] = {
    {"no_permission", "open 1", cannot_open},
    {"read_error_first_pass", "read 1", cannot_open},
    {"second_open_fails", "open 2", example + cannot_open},
    {"read_error_second_pass", "read 2", example + cannot_open},
};

INSTANTIATE_TEST_SUITE_P(Table, IoFault, testing::ValuesIn(io_cases), by_name<IoCase>);

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED 1
#endif
#endif

// A table too large for memory is a message, not a crash.
TEST_F(Valiarv, TableTooLargeForMemory) {
    SKIP_UNLESS_NATIVE();
#ifdef SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    const std::string lines(1000000, '\n');
    put(lines);
    Options o;
    o.address_space = 12 << 20; // enough to run, not for 16 MB of districts
    const Result r = run(o);
    EXPECT_EQ(r.out, lines + "Failis on liiga palju ridu!\n");
    EXPECT_EQ(r.status, 1);
}

// Totals whose hundredfold does not fit 64 bits: 42949673 districts of
// 2147483647 voters. The file (1 GB) is kept out of the build tree where
// memory can hold it.
TEST_F(Valiarv, TotalsTooLarge) {
    SKIP_UNLESS_NATIVE();
    const std::string line = "0 2147483647 2147483647\n";
    const std::size_t lines = 42949673;
    const fs::path shm = "/dev/shm";
    const fs::path big = (fs::is_directory(shm) ? shm : fs::temp_directory_path()) /
                         ("valiarv-totals-" + std::to_string(getpid()));
    {
        std::string block;
        for (int i = 0; i < 10000; ++i)
            block += line;
        std::ofstream f(big, std::ios::binary);
        for (std::size_t i = 0; i < lines / 10000; ++i)
            f << block;
        for (std::size_t i = 0; i < lines % 10000; ++i)
            f << line;
        ASSERT_TRUE(f.flush()) << big;
    }
    fs::create_symlink(big, district_file);
    Options o;
    o.keep_out = 64;
    o.seconds = 600;
    const Result r = run(o);
    fs::remove(big);
    const std::string end = line + line + line + "Koguarvud on liiga suured!\n";
    EXPECT_EQ(r.out, end.substr(end.size() - o.keep_out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const std::size_t eq = a.find('=');
        const std::string flag = a.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
        if (flag == "--program")
            program = value;
        else if (flag == "--runner")
            runner = value;
        else if (flag == "--drive")
            drive = value;
        else if (a == "--line-end=crlf")
            crlf = true;
        else {
            std::cerr << "valiarv_tests: unknown option " << a << "\n";
            return 2;
        }
    }
    district_file = drive / "Ulvikand" / "VRSK" / "Harjutused" / "ValiArv.txt";
    return RUN_ALL_TESTS();
}
