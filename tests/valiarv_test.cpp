// What valiarv must do, one table a behaviour: a district file at the fixed
// path, the program run as its users run it (tests/process.h), and its exact
// output and exit status compared.
//
// Options point the tests at another build of the program:
//   --program=FILE   the program
//   --runner=FILE    what starts it (e.g. Wine), given the program and its arguments
//   --drive=DIR      the folder that is its drive M: (under CTest, a Windows row's
//                    is the folder of its Wine in DIR)
//   --line-end=crlf  it writes Windows line ends
//   --code-page-program=FILE
//                    runs it on a Windows console in a given code page
//   --holder=FILE    runs it while a Windows program holds its file open
//                    (tests/holder.cpp)
//   --program-bits=32  its address space is that of a 32-bit program
//   --emulated       the runner is a user-mode emulator (qemu) of another
//                    processor: the program is a Linux process as here
//   --failio=FILE    the fault library, built for the program's processor
//   --deadline-scale=N  every deadline N times as long, for an emulated program
//   --launcher=FILE, --explorer=FILE, --explorer-other-case=FILE
//                    start it in a Windows console of its own, as another
//                    program, as Explorer, and as Explorer spelled in
//                    another case (tests/launcher.cpp)

#include "excerpt.h"
#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

fs::path drive = VALIARV_DRIVE;
bool crlf = false;
int program_bits = 64;
bool emulated = false;
std::string failio = VALIARV_FAILIO;
fs::path district_file;
std::string holder_program, launcher_program, explorer_program, explorer_other_case;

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

// Under a user-mode emulator the program is a Linux process like the native
// one: its FIFOs, preloads and terminals are the same. Under Wine they are not.
#define SKIP_UNLESS_LINUX()                                                                        \
    if (!runner.empty() && !emulated)                                                              \
    GTEST_SKIP() << "needs a Linux program"

// qemu-aarch64 maps 128 MiB for the code it translates before the program
// starts, and its own code and the guest's besides.
#define SKIP_UNDER_QEMU_IF_LIMITED()                                                               \
    if (emulated)                                                                                  \
    GTEST_SKIP() << "the emulator needs more address space than the limit gives the program"

// Bytes compared so that a mismatch shows its place and a few bytes on either
// side of it, never two whole outputs that may be megabytes long.
testing::AssertionResult SameBytes(const char* got_text, const char* want_text,
                                   const std::string& got, const std::string& want) {
    if (got == want)
        return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return testing::AssertionFailure()
           << got_text << " differs from " << want_text << " at byte " << at << " (of "
           << got.size() << " and " << want.size() << " bytes)\n  " << got_text << ": "
           << excerpt(got, at) << "\n  " << want_text << ": " << excerpt(want, at);
}

#define EXPECT_BYTES(got, want) EXPECT_PRED_FORMAT2(SameBytes, got, want)
#define ASSERT_BYTES(got, want) ASSERT_PRED_FORMAT2(SameBytes, got, want)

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
const std::string cannot_write = "V\xe4ljundit ei saa kirjutada!\n";

// The program reads its file a buffer of this many bytes at a time.
const std::size_t buffer_size = 65536;

const std::string mark = "\xef\xbb\xbf";

// Text saved in UTF-16 with its byte-order mark: little-endian, as Windows
// PowerShell 5's Out-File and Excel's "Unicode Text" save it, or big-endian.
std::string utf16(const std::u16string& text, bool big_endian = false) {
    std::string s = big_endian ? "\xfe\xff" : "\xff\xfe";
    for (const char16_t u : text) {
        const auto high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xff);
        s += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return s;
}

std::u16string u16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// U+FFFD, for a code unit that is no character, in UTF-8.
const std::string replaced = "\xef\xbf\xbd";

// A line of three buffers and a half.
const std::string long_line = "1" + std::string(7 * buffer_size / 2, ' ') + " 200 120\n";

class Valiarv : public testing::Test {
  protected:
    void SetUp() override {
        fs::remove_all(district_file);
        fs::create_directories(district_file.parent_path());
    }
    // A drive taken away is given back.
    void TearDown() override {
        fs::remove_all(district_file);
        fs::create_directories(drive);
    }
};

// Takes drive M: away: the folders of the district file's path are removed,
// down to the drive's own, but only while each is empty, so that a drive
// that holds anything else (a person's own M:) stays as it is.
bool take_drive_away() {
    fs::path p = district_file;
    std::error_code e;
    for (int folders = 0; folders < 4; ++folders) {
        p = p.parent_path();
        if (!fs::remove(p, e) || e)
            return false;
    }
    return !fs::exists(drive);
}

// Each row of a table is a test named after it.
template <class Row> std::string by_name(const testing::TestParamInfo<Row>& i) {
    return i.param.name;
}

// One row a case: what stands at the path, the whole output, the status.
// Unreadable: a file that opens but whose first read fails, as on a failing
// disk; it links to /proc/self/mem, whose first page no process maps.
// Denied: a file that no one may read, root neither; it links to a sysctl
// that may only be written. NoFolder: the file's own folder is missing;
// NoDrive: not even drive M: is there.
enum class At { File, Nothing, Folder, Fifo, Unreadable, Denied, NoFolder, NoDrive };

// Puts what a row has at the path; false if the drive cannot be taken away.
bool put_at(At at, const std::string& input) {
    if (at == At::File)
        put(input);
    else if (at == At::Folder)
        fs::create_directory(district_file);
    else if (at == At::Unreadable)
        fs::create_symlink("/proc/self/mem", district_file);
    else if (at == At::Denied)
        fs::create_symlink("/proc/sys/vm/compact_memory", district_file);
    else if (at == At::NoDrive)
        return take_drive_away();
    else if (at == At::NoFolder)
        return fs::remove(district_file.parent_path());
    return true;
}

const char* const drive_kept = "drive M: holds more than the district file's folders";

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
    if (!put_at(c.at, c.input))
        GTEST_SKIP() << drive_kept;
    const Result r = run();
    EXPECT_BYTES(r.out, on_platform(c.out));
    EXPECT_BYTES(r.err, "");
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
    // A last line without a line feed that ends where the buffer does.
    {"last_line_fills_the_buffer", At::File, std::string(buffer_size - 9, ' ') + "1 200 120",
     std::string(buffer_size - 9, ' ') + "1 200 120\n" + report("60", "", "1: 60%\n"), 0},
    // The longest entry line there is.
    {"percentage_extremes", At::File, "1 100 2147483647\n-2147483648 100 -2147483648\n",
     "1 100 2147483647\n-2147483648 100 -2147483648\n" +
         report("0", "-2147483648: -2147483648%\n", "1: 2147483647%\n"),
     0},

    // The file cannot be read
    {"missing_file", At::Nothing, "", cannot_open, 1},
    {"read_fails", At::Unreadable, "", cannot_open, 1},
    {"no_folder", At::NoFolder, "", cannot_open, 1},
    {"no_drive", At::NoDrive, "", cannot_open, 1},
    {"path_is_a_folder", At::Folder, "", cannot_open, 1},
    {"not_allowed", At::Denied, "", cannot_open, 1},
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
    {"sign_after_sign", At::File, "1 200 -+120\n", "1 200 -+120\n" + bad_line(1, not_three), 1},
    {"lone_sign", At::File, "1 200 +\n", "1 200 +\n" + bad_line(1, not_three), 1},
    {"above_32_bits", At::File, "1 2147483648 120\n", "1 2147483648 120\n" + bad_line(1, not_three),
     1},
    {"below_32_bits", At::File, "1 200 -2147483649\n",
     "1 200 -2147483649\n" + bad_line(1, not_three), 1},
    // Too large even for 32 bits without a sign: not taken modulo 2^32.
    {"two_to_the_32", At::File, "1 200 4294967296\n", "1 200 4294967296\n" + bad_line(1, not_three),
     1},
    {"far_above_64_bits", At::File, "1 200 18446744073709551617000\n",
     "1 200 18446744073709551617000\n" + bad_line(1, not_three), 1},
    {"nul_byte", At::File, "1 200 120\0\n"s, "1 200 120\0\n"s + bad_line(1, not_three), 1},
    // Only blank, tab, LF, VT, FF and CR separate integers; other control
    // characters, those either side of that range among them, do not.
    {"control_character_between", At::File,
     "1\x01"
     "200 120\n",
     "1\x01"
     "200 120\n" +
         bad_line(1, not_three),
     1},
    {"backspace_between", At::File, "1 200\b120\n", "1 200\b120\n" + bad_line(1, not_three), 1},
    {"shift_out_after", At::File, "1 200 120\x0e\n", "1 200 120\x0e\n" + bad_line(1, not_three), 1},
    {"escape_after", At::File, "1 200 120\x1b\n", "1 200 120\x1b\n" + bad_line(1, not_three), 1},
    {"delete_between", At::File,
     "1 200\x7f"
     "120\n",
     "1 200\x7f"
     "120\n" +
         bad_line(1, not_three),
     1},
    // A byte above 0x7f is no line end, whatever a signed char makes of it.
    {"byte_ff_after", At::File, "1 200 120\xff\n", "1 200 120\xff\n" + bad_line(1, not_three), 1},
    {"no_break_space_between", At::File,
     "1 200\xa0"
     "120\n",
     "1 200\xa0"
     "120\n" +
         bad_line(1, not_three),
     1},
    {"checks_on_a_line_in_order", At::File, "1 0 x\n", "1 0 x\n" + bad_line(1, not_three), 1},

    // A UTF-8 byte-order mark, as Notepad and Excel write it, is passed over
    // where it starts the file and is echoed as it is; anywhere else it is
    // what it is.
    {"byte_order_mark", At::File, mark + example, mark + example + example_report, 0},
    {"byte_order_mark_then_fault_on_line_2", At::File, mark + "1 200 120\nx\n",
     mark + "1 200 120\nx\n" + bad_line(2, not_three), 1},
    {"byte_order_mark_on_line_2", At::File, "1 200 120\n" + mark + "2 400 300\n",
     "1 200 120\n" + mark + "2 400 300\n" + bad_line(2, not_three), 1},
    {"only_a_byte_order_mark", At::File, mark, mark + "\n" + bad_line(1, not_three), 1},
    {"byte_order_mark_and_line_feed", At::File, mark + "\n", mark + "\n" + bad_line(1, not_three),
     1},

    // Values that give no percentage
    {"no_eligible_voters", At::File, "1 200 120\n2 0 0\n",
     "1 200 120\n2 0 0\n" + bad_line(2, "valijate arv on 0!"), 1},
    {"percentage_above_32_bits", At::File, "1 1 21474837\n",
     "1 1 21474837\n" + bad_line(1, "protsent on liiga suur!"), 1},
    {"percentage_below_32_bits", At::File, "1 -1 21474837\n",
     "1 -1 21474837\n" + bad_line(1, "protsent on liiga suur!"), 1},
    {"percentage_one_above_32_bits", At::File, "1 25 536870912\n",
     "1 25 536870912\n" + bad_line(1, "protsent on liiga suur!"), 1},
    {"percentage_one_below_32_bits", At::File, "1 51 -1095216661\n",
     "1 51 -1095216661\n" + bad_line(1, "protsent on liiga suur!"), 1},
    {"first_failing_line_wins", At::File, "1 200 120\n2 0 0\n3 x\n",
     "1 200 120\n2 0 0\n3 x\n" + bad_line(2, "valijate arv on 0!"), 1},
    {"no_eligible_voters_in_total", At::File, "1 5 1\n2 -5 1\n",
     "1 5 1\n2 -5 1\nValijate koguarv on 0!\n", 1},
};

INSTANTIATE_TEST_SUITE_P(Table, Cases, testing::ValuesIn(cases), by_name<Case>);

// A file in UTF-16 (with its byte-order mark, either order) reads as the same
// text saved in UTF-8 with its mark would: that text is its echo. On Windows
// text mode's CR LF and Ctrl-Z are of the text, not of the bytes.
struct Utf16Case {
    const char* name;
    std::string input;
    std::string out;
    int status;
    // Where Windows' text mode reads it otherwise: the text the program has
    // read, each of whose LFs it writes as CR LF.
    std::string windows_out = "";
    int windows_status = 0;
};

void PrintTo(const Utf16Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf16 : public Valiarv, public testing::WithParamInterface<Utf16Case> {};

TEST_P(Utf16, ReadAsItsText) {
    const Utf16Case& c = GetParam();
    put(c.input);
    const Result r = run();
    const bool own = crlf && !c.windows_out.empty();
    std::string written;
    for (const char b : c.windows_out)
        written += b == '\n' ? "\r\n" : std::string(1, b);
    EXPECT_BYTES(r.out, own ? written : on_platform(c.out));
    EXPECT_BYTES(r.err, "");
    EXPECT_EQ(r.status, own ? c.windows_status : c.status);
}

const std::string example_crlf = "1 200 120\r\n2 400 300\r\n3 250 100\r\n4 100 61\r\n";
const std::string tabs_crlf = "1\t200\t120\r\n2\t400\t300\r\n3\t250\t100\r\n4\t100\t61\r\n";
const std::string ballot_box = "\xf0\x9f\x97\xb3"; // U+1F5F3, a surrogate pair in UTF-16
const std::string two_lines_report = report("70", "1: 60%\n", "2: 75%\n");

// Lines that the boundary of a read (64 KiB of the file's bytes, after the
// mark's two) or of the buffer (64 KiB of the text, after its mark's three)
// cuts, at the pair's two units or its UTF-8's four bytes, at CR LF.
const std::string pair_across_a_read = "1" + std::string(32766, ' ') + ballot_box + "\r\n";
const std::string pair_across_the_buffer = "1" + std::string(65530, ' ') + ballot_box + "\r\n";
const std::string crlf_across_a_read = "1 200 120" + std::string(32758, ' ') + "\r\n2 400 300\r\n";
const std::string crlf_across_the_buffer =
    "1 200 120" + std::string(65523, ' ') + "\r\n2 400 300\r\n";
const std::string long_utf16_line = "1" + std::string(199989, ' ') + " 200 120\r\n";

std::string letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += "\xc3\xa4";
    return s;
}

// clang-format off
const Utf16Case utf16_cases[] = {
    {"out_file_little_endian_crlf", utf16(u16(example_crlf)), mark + example_crlf + example_report, 0},
    {"big_endian_crlf", utf16(u16(example_crlf), true), mark + example_crlf + example_report, 0},
    {"excel_unicode_text", utf16(u16(tabs_crlf)), mark + tabs_crlf + example_report, 0},
    {"no_final_line_end", utf16(u16(example_crlf.substr(0, example_crlf.size() - 2))),
     mark + example_crlf.substr(0, example_crlf.size() - 2) + "\n" + example_report, 0},
    {"only_the_mark", "\xff\xfe", mark + "\n" + bad_line(1, not_three), 1},
    {"only_the_mark_big_endian", "\xfe\xff", mark + "\n" + bad_line(1, not_three), 1},
    {"letters_and_a_pair", utf16(u"1 200 120 \u00e4\u20ac\U0001F5F3\r\n"),
     mark + "1 200 120 \xc3\xa4\xe2\x82\xac" + ballot_box + "\r\n" + bad_line(1, not_three), 1},
    {"pair_big_endian", utf16(u"1 200 120\r\n\U0001F5F3\r\n", true),
     mark + "1 200 120\r\n" + ballot_box + "\r\n" + bad_line(2, not_three), 1},
    // Bad UTF-16: U+FFFD stands for each unit that is no character, and for
    // a last byte without its pair.
    {"lone_high_surrogate", utf16(u"1 200 120\xd800\r\n"),
     mark + "1 200 120" + replaced + "\r\n" + bad_line(1, not_three), 1},
    {"lone_low_surrogate", utf16(u"1 200 120\r\n2 400\xdc00 300\r\n"),
     mark + "1 200 120\r\n2 400" + replaced + " 300\r\n" + bad_line(2, not_three), 1},
    {"high_surrogate_before_a_digit", utf16(u"1 200 12\xd800" u"0\r\n"),
     mark + "1 200 12" + replaced + "0\r\n" + bad_line(1, not_three), 1},
    {"two_low_surrogates", utf16(u"1 200 120\xdc00\xdc00\r\n"),
     mark + "1 200 120" + replaced + replaced + "\r\n" + bad_line(1, not_three), 1},
    {"low_surrogate_first", utf16(u"1 200 120\xdc00\xd800\r\n"),
     mark + "1 200 120" + replaced + replaced + "\r\n" + bad_line(1, not_three), 1},
    {"high_surrogate_last", utf16(u"1 200 120\r\n\xd800"),
     mark + "1 200 120\r\n" + replaced + "\n" + bad_line(2, not_three), 1},
    {"odd_byte_at_the_end", utf16(u16(example_crlf)) + "1",
     mark + example_crlf + replaced + "\n" + bad_line(5, not_three), 1},
    {"odd_byte_after_a_high_surrogate", utf16(u"1 200 120\r\n\xd800") + "1",
     mark + "1 200 120\r\n" + replaced + replaced + "\n" + bad_line(2, not_three), 1},
    // Units that hold the bytes of Ctrl-Z, CR and LF (U+011A, U+0D0A) are
    // letters, in either order; U+001A is Ctrl-Z, which ends the text on
    // Windows.
    {"units_holding_control_bytes", utf16(u"1 200 120\r\n2 400 300\x011a\x0d0a\r\n"),
     mark + "1 200 120\r\n2 400 300\xc4\x9a\xe0\xb4\x8a\r\n" + bad_line(2, not_three), 1},
    {"units_holding_control_bytes_big_endian", utf16(u"1 200 120\r\n2 400 300\x011a\x0d0a\r\n", true),
     mark + "1 200 120\r\n2 400 300\xc4\x9a\xe0\xb4\x8a\r\n" + bad_line(2, not_three), 1},
    {"ctrl_z", utf16(u"1 200 120\r\n\x1a" u"2 400 300\r\n"),
     mark + "1 200 120\r\n\x1a" "2 400 300\r\n" + bad_line(2, not_three), 1,
     mark + "1 200 120\n" + report("60", "", "1: 60%\n"), 0},
    {"ctrl_z_after_cr", utf16(u"1 200 120\r\x1a\n2 400 300\r\n"),
     mark + "1 200 120\r\x1a\n2 400 300\r\n" + bad_line(1, not_three), 1,
     mark + "1 200 120\r\n" + report("60", "", "1: 60%\n"), 0},
    // Text mode takes CR LF for LF, and leaves every other CR.
    {"cr_cr_lf_and_a_lone_cr", utf16(u"1 200 120\r\r\n2 400\r300\r\n"),
     mark + "1 200 120\r\r\n2 400\r300\r\n" + two_lines_report, 0},
    {"cr_at_the_end", utf16(u"1 200 120\r"), mark + "1 200 120\r\n" + report("60", "", "1: 60%\n"),
     0, mark + "1 200 120\r\n" + report("60", "", "1: 60%\n"), 0},
    {"pair_across_a_read", utf16(u"1" + u16(std::string(32766, ' ')) + u"\U0001F5F3\r\n"),
     mark + pair_across_a_read + bad_line(1, not_three), 1},
    {"pair_across_the_buffer", utf16(u"1" + u16(std::string(65530, ' ')) + u"\U0001F5F3\r\n"),
     mark + pair_across_the_buffer + bad_line(1, not_three), 1},
    {"crlf_across_a_read", utf16(u16(crlf_across_a_read)), mark + crlf_across_a_read + two_lines_report, 0},
    {"crlf_across_the_buffer", utf16(u16(crlf_across_the_buffer)),
     mark + crlf_across_the_buffer + two_lines_report, 0},
    {"long_line", utf16(u16(long_utf16_line)), mark + long_utf16_line + report("60", "", "1: 60%\n"), 0},
    {"long_line_of_letters", utf16(std::u16string(200000, u'\u00e4') + u"\r\n"),
     mark + letters(200000) + "\r\n" + bad_line(1, not_three), 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, Utf16, testing::ValuesIn(utf16_cases), by_name<Utf16Case>);

// Excel keeps a file that it has saved open, shared with readers only: the
// program reads it all the same.
TEST_F(Valiarv, FileThatExcelHoldsOpen) {
    if (holder_program.empty())
        GTEST_SKIP() << "needs a Windows program";
    put(example);
    Options o;
    o.starter = {holder_program, "M:\\Ulvikand\\VRSK\\Harjutused\\ValiArv.txt"};
    const Result r = run(o);
    EXPECT_BYTES(r.out, on_platform(example + example_report));
    EXPECT_BYTES(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Valiarv, ArgumentsAreIgnored) {
    put(example);
    Options o;
    o.args = {"--help", "-", district_file.string()};
    const Result r = run(o);
    EXPECT_BYTES(r.out, on_platform(example + example_report));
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

TEST_P(Fifo, EchoArrivesLineByLine) {
    SKIP_UNLESS_LINUX();
    const FifoCase& f = GetParam();
    ASSERT_EQ(mkfifo(district_file.c_str(), 0600), 0);
    Options o;
    o.seconds = 10;
    Child c = start(o);
    Result r;
    std::string echo;
    int w = open_for_program(c, district_file);
    for (std::size_t i = 0; i < f.first.size(); ++i) {
        ASSERT_TRUE(write_all(w, f.first[i]));
        echo += f.first[i];
        if (i + 1 == f.first.size()) {
            // A last line without a line feed ends only with the file.
            close(w);
            echo += '\n';
        }
        ASSERT_TRUE(collect(c, r, [&](const Result& x) { return x.out.size() >= echo.size(); }));
        ASSERT_BYTES(r.out, echo) << "after line " << i + 1;
    }
    w = open_for_program(c, district_file);
    ASSERT_TRUE(write_all(w, f.second));
    close(w);
    r = finish(c, r);
    EXPECT_BYTES(r.out, echo + f.rest);
    EXPECT_BYTES(r.err, "");
    EXPECT_EQ(r.status, f.status);
}

const std::vector<std::string> example_lines = {"1 200 120\n", "2 400 300\n", "3 250 100\n",
                                                "4 100 61"};

// One line: a reader that passed over more than it had read would find it
// again, left in its buffer by the first read.
const std::vector<std::string> marked_line = {mark + "5 300 150"};

// The second read counts, as many lines as the first counted: the first line
// it lacks or finds cut short is a fault.
const FifoCase fifo_cases[] = {
    {"unchanged", example_lines, example, example_report, 0},
    {"line_missing_on_second_read", example_lines, "1 200 120\n2 400 300\n3 250 100\n",
     bad_line(4, not_three), 1},
    {"line_added_before_second_read", example_lines, example + "5 100 100\n", example_report, 0},
    {"cut_within_a_line_on_second_read", example_lines, "1 200 120\n2 400", bad_line(2, not_three),
     1},
    {"empty_on_second_read", example_lines, "", bad_line(1, not_three), 1},
    // The mark's first bytes alone are no mark, and the end of the file
    // comes before the rest of it.
    {"first_byte_of_the_mark_on_second_read", marked_line, mark.substr(0, 1),
     bad_line(1, not_three), 1},
    {"two_bytes_of_the_mark_on_second_read", marked_line, mark.substr(0, 2), bad_line(1, not_three),
     1},
};

INSTANTIATE_TEST_SUITE_P(Table, Fifo, testing::ValuesIn(fifo_cases), by_name<FifoCase>);

// A write that fails is never a success: the program stops at it, and the
// one message left goes to stderr. What stdout took before it failed stays.
struct FullCase {
    const char* name;
    // A FIFO here is written once and never opened again: a program that went
    // on after the failed write would wait at its second open.
    At at;
    std::string input;
    std::size_t room; // bytes stdout takes before its writes fail; 0 for /dev/full
    std::string out;  // all that the program would write, had it room
};

void PrintTo(const FullCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteFails : public Valiarv, public testing::WithParamInterface<FullCase> {};

std::string contents(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST_P(WriteFails, StopsAndSaysSoOnStderr) {
    const FullCase& c = GetParam();
    if (c.at == At::Fifo) {
        SKIP_UNLESS_LINUX();
        ASSERT_EQ(mkfifo(district_file.c_str(), 0600), 0);
    } else if (c.at == At::File) {
        put(c.input);
    }
    const fs::path saved = district_file.parent_path() / "stdout.txt";
    Options o;
    o.seconds = 10;
    if (c.room == 0) {
        o.stdout_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else {
        o.stdout_fd = open(saved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        o.file_size = c.room;
    }
    ASSERT_GE(o.stdout_fd, 0);
    Child p = start(o);
    close(o.stdout_fd);
    if (c.at == At::Fifo) {
        const int w = open_for_program(p, district_file);
        EXPECT_TRUE(write_all(w, c.input));
        close(w);
    }
    const Result r = finish(p);
    EXPECT_BYTES(r.err, on_platform(cannot_write));
    EXPECT_EQ(r.status, 1);
    if (c.room > 0)
        EXPECT_BYTES(contents(saved), on_platform(c.out).substr(0, c.room));
    fs::remove(saved);
}

const FullCase full_cases[] = {
    {"echo", At::File, example, 0, ""},
    {"message", At::Nothing, "", 0, ""},
    {"stops_at_first_failed_write", At::Fifo, example, 0, ""},
    {"fails_within_the_echo", At::Fifo, example, 25, example + example_report},
    {"fails_within_the_report", At::File, example, 50, example + example_report},
    // In the higher list, with LF or CR LF line ends alike.
    {"fails_within_the_last_list", At::File, example, 108, example + example_report},
    // Exactly at the second heading, after an empty lower list.
    {"fails_at_the_second_heading", At::File, "1 2 30000000\n2 -1 0\n", 80,
     "1 2 30000000\n2 -1 0\n" + report("3000000000", "1: 1500000000%\n2: 0%\n", "")},
    {"fails_within_the_message", At::File, "1 200\n", 10, "1 200\n" + bad_line(1, not_three)},
    {"fails_within_a_long_line", At::File, long_line, 150000,
     long_line + report("60", "", "1: 60%\n")},
};

INSTANTIATE_TEST_SUITE_P(Table, WriteFails, testing::ValuesIn(full_cases), by_name<FullCase>);

// Where the preloaded library notes the faults it made.
fs::path fault_log() {
    return district_file.parent_path() / "faults.txt";
}

// The program with the preloaded library making the fault `fail` (none if
// empty) and noting it.
Options with_fault(const std::string& fail) {
    fs::remove(fault_log());
    Options o;
    o.env = {"LD_PRELOAD=" + failio, "VALIARV_FAIL="s + fail,
             "VALIARV_FAIL_LOG="s + fault_log().string(), "ASAN_OPTIONS=verify_asan_link_order=0"};
    return o;
}

// `made` gets a line for each fault made.
Result run_with_fault(const std::string& fail, std::string& made) {
    const Result r = run(with_fault(fail));
    made = contents(fault_log());
    fs::remove(fault_log());
    return r;
}

// A person reads the program's own texts on a terminal, so they come in the
// terminal's character set: in UTF-8 where the locale that the environment
// names for characters is UTF-8, and as the bytes they are elsewhere. The
// echo is the file's own bytes wherever it goes, but for a byte-order mark
// that starts the file: a terminal would show it as odd letters before the
// first line.
enum class Leg { Native, Both, Windows };

// Where the program writes: stdout on a pipe, into a file or to a device that
// is no terminal (/dev/null; under Wine it is what Windows' NUL is, a
// character device), or a terminal for stdout, or for stderr with stdout on
// /dev/full or (Windows only) on the console's input, a console handle that
// takes no text.
enum class Out { Pipe, File, Null, Stdout, Stderr, ConsoleInput };

struct TerminalCase {
    const char* name;
    std::vector<std::string> env;
    Out where;
    std::string input;
    std::string out; // all that the terminal, or the pipe, gets
    int status;
    const char* needs = nullptr; // a locale that this machine may lack
    Leg legs = Leg::Native;
    const char* code_page = nullptr; // of the Windows console
    const char* fail = nullptr;      // a fault of the preloaded library
};

void PrintTo(const TerminalCase& c, std::ostream* os) {
    *os << c.name;
}

class OnTerminal : public Valiarv, public testing::WithParamInterface<TerminalCase> {};

// Whether `locale -a` lists the locale, which it may spell C.utf8 for C.UTF-8.
bool have_locale(const std::string& name) {
    const auto plain = [](std::string s) {
        std::string p;
        for (const char c : s)
            if (c != '-')
                p += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return p;
    };
    static const std::string all = [&] {
        std::string lines = "\n";
        if (FILE* f = popen("locale -a 2>/dev/null", "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, f) != nullptr)
                lines += plain(buf);
            pclose(f);
        }
        return lines;
    }();
    return all.find("\n" + plain(name) + "\n") != std::string::npos;
}

// Wine's console hides the cursor while it draws a line (ESC [?25l) and
// shows it again after (ESC [?25h); neither comes from the program.
std::string without_wine_console(std::string s) {
    for (const std::string cursor : {"\x1b[?25l", "\x1b[?25h"})
        for (std::size_t at; (at = s.find(cursor)) != std::string::npos;)
            s.erase(at, cursor.size());
    return s;
}

// The program's texts in UTF-8: their one letter beyond ASCII is "ä".
std::string utf8(std::string latin1) {
    for (std::size_t at; (at = latin1.find('\xe4')) != std::string::npos;)
        latin1.replace(at, 1, "\xc3\xa4");
    return latin1;
}

TEST_P(OnTerminal, OwnTextsShownRight) {
    const TerminalCase& c = GetParam();
    if (c.legs == Leg::Native)
        SKIP_UNLESS_LINUX();
    if (c.legs == Leg::Windows && code_page_program.empty())
        GTEST_SKIP() << "needs a Windows console";
    if (c.needs != nullptr && !have_locale(c.needs))
        GTEST_SKIP() << "this machine has no locale " << c.needs;
    put(c.input);
    Options o = c.fail != nullptr ? with_fault(c.fail) : Options();
    o.env.insert(o.env.end(), c.env.begin(), c.env.end());
    o.terminal = c.where == Out::Stdout || c.where == Out::ConsoleInput ? Terminal::Stdout
                 : c.where == Out::Stderr                               ? Terminal::Stderr
                                                                        : Terminal::None;
    if (c.code_page != nullptr)
        o.code_page = c.code_page;
    o.stdout_input = c.where == Out::ConsoleInput;
    const fs::path saved = district_file.parent_path() / "stdout.txt";
    if (c.where == Out::Stderr)
        o.stdout_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    else if (c.where == Out::File)
        o.stdout_fd = open(saved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    else if (c.where == Out::Null)
        o.stdout_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (c.where == Out::Stderr || c.where == Out::File || c.where == Out::Null)
        ASSERT_GE(o.stdout_fd, 0);
    Result r = run(o);
    if (o.stdout_fd >= 0)
        close(o.stdout_fd);
    if (c.where == Out::File) {
        r.out = contents(saved);
        fs::remove(saved);
    }
    const bool err_shown = c.where == Out::Stderr || c.where == Out::ConsoleInput;
    std::string shown = err_shown ? r.err : r.out, other = err_shown ? r.out : r.err;
    if (!runner.empty() && o.terminal != Terminal::None) {
        shown = without_wine_console(shown);
        other = without_wine_console(other);
    }
    EXPECT_BYTES(shown, on_platform(c.out));
    EXPECT_BYTES(other, "");
    EXPECT_EQ(r.status, c.status);
    if (c.fail != nullptr) {
        EXPECT_NE(contents(fault_log()), "") << "the fault never came";
        fs::remove(fault_log());
    }
}

const std::string as_bytes = example + example_report;
const std::string in_utf8 = example + utf8(example_report);

// The columns' values, in short.
constexpr Out on_stdout = Out::Stdout, on_stderr = Out::Stderr, no_terminal = Out::Pipe,
              to_file = Out::File, to_null = Out::Null, to_console_input = Out::ConsoleInput;
constexpr Leg both = Leg::Both, windows = Leg::Windows;

// clang-format off
const TerminalCase terminal_cases[] = {
    // Under Wine this is its console: it would show 0xE4 as "ä" by itself,
    // so there the row shows that the console gets the text and nothing else.
    {"lc_all_utf8", {"LC_ALL=C.UTF-8"}, on_stdout, example, in_utf8, 0, nullptr, both},
    {"lang_utf8", {"LANG=C.UTF-8"}, on_stdout, example, in_utf8, 0},
    {"lc_ctype_utf8", {"LC_CTYPE=C.UTF-8"}, on_stdout, example, in_utf8, 0},
    {"estonian_utf8", {"LANG=et_EE.UTF-8"}, on_stdout, example, in_utf8, 0, "et_EE.UTF-8"},
    {"lc_ctype_c_over_lang_utf8", {"LC_CTYPE=C", "LANG=C.UTF-8"}, on_stdout, example, as_bytes, 0},
    {"lc_all_c_over_lc_ctype", {"LC_ALL=C", "LC_CTYPE=C.UTF-8"}, on_stdout, example, as_bytes, 0},
    {"no_locale", {}, on_stdout, example, as_bytes, 0},
    {"c_locale", {"LANG=C"}, on_stdout, example, as_bytes, 0},
    {"posix_locale", {"LC_ALL=POSIX"}, on_stdout, example, as_bytes, 0},
    {"estonian_latin1", {"LANG=et_EE"}, on_stdout, example, as_bytes, 0, "et_EE"},
    // A locale this machine does not have is the C locale, as for any program.
    {"unknown_locale", {"LANG=xx_XX.UTF-8"}, on_stdout, example, as_bytes, 0},
    // Only the character set counts: a locale missing for the other
    // categories does not hide a UTF-8 one for characters.
    {"lc_ctype_utf8_other_categories_missing", {"LC_CTYPE=C.UTF-8", "LANG=xx_XX.UTF-8"}, on_stdout,
     example, in_utf8, 0},
    {"utf8_on_pipe", {"LC_ALL=C.UTF-8"}, no_terminal, example, as_bytes, 0, nullptr, both},
    // A device that is no console takes the bytes: nothing on stderr, status 0.
    {"report_to_null_device", {"LC_ALL=C.UTF-8"}, to_null, example, "", 0, nullptr, both},
    {"empty_file_on_terminal", {"LC_ALL=C.UTF-8"}, on_stdout, "", "Failis pole ringkondi!\n", 1,
     nullptr, both},
    {"message_and_echo_on_utf8", {"LC_ALL=C.UTF-8"}, on_stdout, "1 200 V\xe4ike\n",
     "1 200 V\xe4ike\n" + utf8(bad_line(1, not_three)), 1},
    {"stderr_utf8", {"LC_ALL=C.UTF-8"}, on_stderr, example, utf8(cannot_write), 1, nullptr, both},
    {"stderr_c", {"LC_ALL=C"}, on_stderr, example, cannot_write, 1},
    // Each stream is looked at on its own: here stdout, not a terminal, gets
    // the program's own text first.
    {"stderr_apart_from_stdout", {"LC_ALL=C.UTF-8"}, on_stderr, "",
     utf8(cannot_write), 1, nullptr, both},
    // A Windows console in a code page where 0xE4 is not "\xe4" (850: "õ",
    // 437: "Σ") shows the texts right only if they come as UTF-16.
    {"console_cp850", {"LC_ALL=C.UTF-8"}, on_stdout, example, in_utf8, 0, nullptr, windows, "850"},
    {"console_cp437", {"LC_ALL=C.UTF-8"}, on_stdout, example, in_utf8, 0, nullptr, windows, "437"},
    {"stderr_console_cp850", {"LC_ALL=C.UTF-8"}, on_stderr, example, utf8(cannot_write), 1,
     nullptr, windows, "850"},
    {"stderr_console_cp437", {"LC_ALL=C.UTF-8"}, on_stderr, example, utf8(cannot_write), 1,
     nullptr, windows, "437"},
    // A console write that fails is no success: here the message's, as the
    // file is empty.
    {"stdout_console_input", {"LC_ALL=C.UTF-8"}, to_console_input, "", cannot_write, 1, nullptr,
     windows, "850"},
    // A byte-order mark that starts the file is passed over on a terminal
    // (under Wine, its console) in any locale and code page, and there the
    // lines are as many as elsewhere: a mark alone, or with a line feed, is
    // still line 1. A pipe or a file gets the mark.
    {"byte_order_mark_utf8", {"LANG=et_EE.UTF-8"}, on_stdout, mark + example, in_utf8, 0, "et_EE.UTF-8"},
    {"byte_order_mark_latin1", {"LANG=et_EE"}, on_stdout, mark + example, as_bytes, 0, "et_EE"},
    {"byte_order_mark_on_terminal", {"LC_ALL=C.UTF-8"}, on_stdout, mark + example, in_utf8, 0,
     nullptr, both},
    {"byte_order_mark_console_cp850", {"LC_ALL=C.UTF-8"}, on_stdout, mark + example, in_utf8, 0,
     nullptr, windows, "850"},
    {"only_a_byte_order_mark_on_terminal", {"LC_ALL=C.UTF-8"}, on_stdout, mark,
     "\n" + utf8(bad_line(1, not_three)), 1, nullptr, both},
    {"byte_order_mark_and_line_feed_on_terminal", {"LC_ALL=C.UTF-8"}, on_stdout, mark + "\n",
     "\n" + utf8(bad_line(1, not_three)), 1, nullptr, both},
    {"byte_order_mark_on_pipe", {"LC_ALL=C.UTF-8"}, no_terminal, mark + example, mark + as_bytes, 0,
     nullptr, both},
    {"byte_order_mark_to_file", {"LC_ALL=C.UTF-8"}, to_file, mark + example, mark + as_bytes, 0,
     nullptr, both},
    // A terminal that takes a write in part (stopped with Ctrl-S, or the
    // program stopped and continued) still gets all of the converted text:
    // the report's, a message's, and stderr's.
    {"report_taken_in_part_utf8", {"LC_ALL=C.UTF-8"}, on_stdout, example, in_utf8, 0, nullptr,
     Leg::Native, nullptr, "partial-write"},
    {"message_taken_in_part_utf8", {"LC_ALL=C.UTF-8"}, on_stdout, "1 200 V\xe4ike\n",
     "1 200 V\xe4ike\n" + utf8(bad_line(1, not_three)), 1, nullptr, Leg::Native, nullptr,
     "partial-write"},
    {"stderr_taken_in_part_utf8", {"LC_ALL=C.UTF-8"}, on_stderr, example, utf8(cannot_write), 1,
     nullptr, Leg::Native, nullptr, "partial-write"},
    // A UTF-16 file is its text in UTF-8, its mark the UTF-8 one: shown as
    // that is, without the mark.
    {"utf16_on_terminal", {"LC_ALL=C.UTF-8"}, on_stdout, utf16(u16(example)), in_utf8, 0, nullptr,
     both},
    {"utf16_big_endian_on_terminal", {"LC_ALL=C.UTF-8"}, on_stdout, utf16(u16(example), true),
     in_utf8, 0, nullptr, both},
    {"utf16_console_cp850", {"LC_ALL=C.UTF-8"}, on_stdout, utf16(u16(example)), in_utf8, 0, nullptr,
     windows, "850"},
    {"only_a_utf16_mark_on_terminal", {"LC_ALL=C.UTF-8"}, on_stdout, "\xff\xfe",
     "\n" + utf8(bad_line(1, not_three)), 1, nullptr, both},
    {"utf16_on_pipe", {"LC_ALL=C.UTF-8"}, no_terminal, utf16(u16(example)), mark + as_bytes, 0,
     nullptr, both},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, OnTerminal, testing::ValuesIn(terminal_cases),
                         by_name<TerminalCase>);

// Opens and reads that fail after the file was found: a preloaded library
// makes them fail, as a permission or a failing disk would.
struct IoCase {
    const char* name;
    const char* fail; // which open of the file fails, or whose reads fail, after how many bytes
    std::string out;
    std::string input = example;
};

void PrintTo(const IoCase& c, std::ostream* os) {
    *os << c.name;
}

class IoFault : public Valiarv, public testing::WithParamInterface<IoCase> {};

TEST_P(IoFault, CannotOpen) {
    SKIP_UNLESS_LINUX();
    put(GetParam().input);
    std::string made;
    const Result r = run_with_fault(GetParam().fail, made);
    EXPECT_BYTES(r.out, GetParam().out);
    EXPECT_BYTES(r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(made, "") << "the fault never came";
}

const IoCase io_cases[] = {
    {"no_permission", "open 1", cannot_open},
    {"read_error_first_pass", "read 1", cannot_open},
    {"second_open_fails", "open 2", example + cannot_open},
    {"read_error_second_pass", "read 2", example + cannot_open},
    // What was read whole before the failure has gone out; nothing after it.
    {"read_error_within_a_long_line", "read 1 150000",
     long_line.substr(0, 2 * buffer_size) + cannot_open, long_line},
    {"read_error_within_a_long_line_second_pass", "read 2 150000", long_line + cannot_open,
     long_line},
    // Of a UTF-16 file, the text of the bytes read: a buffer of it.
    {"read_error_within_a_long_utf16_line", "read 1 150000",
     mark + long_line.substr(0, buffer_size - mark.size()) + cannot_open, utf16(u16(long_line))},
};

INSTANTIATE_TEST_SUITE_P(Table, IoFault, testing::ValuesIn(io_cases), by_name<IoCase>);

// A person at a screen is told which file could not be opened or read, and
// why, on stderr after the message; a file or a pipe gets the message alone
// (the rows of Cases, where stderr is a pipe). The file is named as the
// program tried it: its Windows path on Windows, else the path it opened.
enum class Screen { Both, Stderr, Stdout };

struct NamedCase {
    const char* name;
    At at;
    Screen screen;
    const char* why;                   // natively
    const char* windows_why = nullptr; // under Wine, where it differs
    const char* fail = nullptr;        // a fault of the preloaded library: natively only
    std::string input = "";
    std::string before = ""; // the echo before the message
};

void PrintTo(const NamedCase& c, std::ostream* os) {
    *os << c.name;
}

class NamesTheFile : public Valiarv, public testing::WithParamInterface<NamedCase> {};

TEST_P(NamesTheFile, OnAScreenOnly) {
    const NamedCase& c = GetParam();
    if (c.fail != nullptr)
        SKIP_UNLESS_LINUX();
    if (!put_at(c.at, c.input))
        GTEST_SKIP() << drive_kept;
    Options o = c.fail != nullptr ? with_fault(c.fail) : Options();
    o.env.push_back("LC_ALL=C.UTF-8");
    o.terminal = c.screen == Screen::Both     ? Terminal::Both
                 : c.screen == Screen::Stderr ? Terminal::Stderr
                                              : Terminal::Stdout;
    Result r = run(o);
    if (c.fail != nullptr) {
        EXPECT_NE(contents(fault_log()), "") << "the fault never came";
        fs::remove(fault_log());
    }
    const bool windows = !runner.empty() && !emulated;
    const std::string line =
        "Otsitud fail: "s +
        (windows ? "M:\\Ulvikand\\VRSK\\Harjutused\\ValiArv.txt" : district_file.string()) + " (" +
        (windows && c.windows_why ? c.windows_why : c.why) + ")\n";
    const std::string message = c.before + cannot_open;
    if (windows) {
        r.out = without_wine_console(r.out);
        r.err = without_wine_console(r.err);
    }
    EXPECT_BYTES(r.out, on_platform(c.screen == Screen::Both ? message + line : message));
    EXPECT_BYTES(r.err, on_platform(c.screen == Screen::Stderr ? line : ""));
    EXPECT_EQ(r.status, 1);
}

const char* const file_missing = "faili pole";
const char* const folder_missing = "kausta pole";
const char* const not_allowed = "lugemiseks pole luba";
const char* const cannot_read = "ei saa lugeda";

// clang-format off
const NamedCase named_cases[] = {
    // Each reason, on a person's terminal or console.
    {"no_file", At::Nothing, Screen::Both, file_missing},
    {"no_folder", At::NoFolder, Screen::Both, folder_missing},
    {"no_drive", At::NoDrive, Screen::Both, folder_missing, "ketast M: pole"},
    {"a_folder", At::Folder, Screen::Both, "see on kaust"},
    {"read_fails", At::Unreadable, Screen::Both, cannot_read},
    {"not_allowed", At::Denied, Screen::Both, not_allowed},
    {"open_refused", At::File, Screen::Both, not_allowed, nullptr, "open 1", example},
    {"second_open_refused", At::File, Screen::Both, not_allowed, nullptr, "open 2", example, example},
    {"read_fails_in_second_pass", At::File, Screen::Both, cannot_read, nullptr, "read 2", example,
     example},
    // Both lines whole, though the terminal takes each write in part.
    {"taken_in_part", At::Nothing, Screen::Both, file_missing, nullptr, "partial-write"},
    // Only stderr tells: the line is on its terminal, the message on stdout's pipe.
    {"stderr_on_terminal", At::NoDrive, Screen::Stderr, folder_missing, "ketast M: pole"},
    // A script's stderr: a terminal for stdout, a pipe for stderr.
    {"stderr_on_pipe", At::NoDrive, Screen::Stdout, folder_missing, "ketast M: pole"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, NamesTheFile, testing::ValuesIn(named_cases), by_name<NamedCase>);

// A read or a write that a signal interrupts before it moves a byte is tried
// again, and one that the system takes in part is carried on from where it
// stopped: the output is the same as without them. A program that gave up
// would say so, and one that started the write again would repeat its start.
struct RetryCase {
    const char* name;
    const char* fail;
    std::string input;
    std::string out;
};

void PrintTo(const RetryCase& c, std::ostream* os) {
    *os << c.name;
}

class IoRetried : public Valiarv, public testing::WithParamInterface<RetryCase> {};

TEST_P(IoRetried, OutputWhole) {
    SKIP_UNLESS_LINUX();
    put(GetParam().input);
    std::string made;
    const Result r = run_with_fault(GetParam().fail, made);
    EXPECT_BYTES(r.out, GetParam().out);
    EXPECT_BYTES(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(made, "") << "the fault never came";
}

const RetryCase retry_cases[] = {
    {"read_interrupted", "interrupted-read", example, example + example_report},
    {"write_interrupted", "interrupted-write", example, example + example_report},
    {"write_taken_in_part", "partial-write", example, example + example_report},
    // As a long line's write into a full pipe is, when the program is
    // stopped and continued.
    {"long_write_taken_in_part", "partial-write", long_line,
     long_line + report("60", "", "1: 60%\n")},
};

INSTANTIATE_TEST_SUITE_P(Table, IoRetried, testing::ValuesIn(retry_cases), by_name<RetryCase>);

// One write to stdout that fails once, as at a passing fault of a disk or a
// network, the next one going through: the program stops at it all the same.
// A write whose failure went unchecked would show in what came after it.
struct OnceCase {
    const char* name;
    std::string input;
    std::string fails; // what the failing write starts with
    std::string out;   // what stdout took before it
};

void PrintTo(const OnceCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteFailsOnce : public Valiarv, public testing::WithParamInterface<OnceCase> {};

TEST_P(WriteFailsOnce, NothingMoreAfterIt) {
    SKIP_UNLESS_LINUX();
    const OnceCase& c = GetParam();
    put(c.input);
    std::string made;
    const Result r = run_with_fault("failed-write " + c.fails, made);
    EXPECT_BYTES(r.out, c.out);
    EXPECT_BYTES(r.err, cannot_write);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(made, "write EIO\n") << "the fault never came";
}

// The example's output up to its lower list, and up to its higher list.
const std::string example_lower = example + "61%\n\nV\xe4iksem aktiivsus:\n";
const std::string example_higher = example_lower + "1: 60%\n3: 40%\n\nSuurem aktiivsus:\n";

const OnceCase once_cases[] = {
    {"echoed_line", example, "2 400 300\n", "1 200 120\n"},
    {"percentage_line", example, "61%\n\nV\xe4iksem aktiivsus:\n", example},
    {"lower_entry", example, "3: 40%\n", example_lower + "1: 60%\n"},
    {"second_heading", example, "\nSuurem aktiivsus:\n", example_lower + "1: 60%\n3: 40%\n"},
    {"higher_entry", example, "2: 75%\n", example_higher},
    {"message_after_the_echo", "1 200\n", "Vigane rida 1: ", "1 200\n"},
    {"message_alone", "", "Failis pole ringkondi!\n", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, WriteFailsOnce, testing::ValuesIn(once_cases), by_name<OnceCase>);

// What a person does with Ctrl-Z and fg while the program writes a long line
// into a full pipe: the write that it was in comes back taken in part.
TEST_F(Valiarv, StoppedAndContinuedWithinAWrite) {
    SKIP_UNLESS_LINUX();
    put(long_line);
    Options o = with_fault("");
    o.seconds = 10;
    Child c = start(o);
    const int full = fcntl(c.out, F_GETPIPE_SZ);
    const auto pipe_full = [&] {
        int held = 0;
        while (ioctl(c.out, FIONREAD, &held) == 0 && held < full &&
               std::chrono::steady_clock::now() < c.deadline)
            usleep(1000);
        return held == full;
    };
    ASSERT_TRUE(pipe_full());
    // A page read makes room for a page of the write the program is in, which
    // then waits for room again with some of its bytes taken.
    Result r;
    std::string page(4096, '\0');
    ASSERT_EQ(read(c.out, page.data(), page.size()), static_cast<ssize_t>(page.size()));
    r.out = page;
    ASSERT_TRUE(pipe_full());
    ASSERT_EQ(kill(c.pid, SIGSTOP), 0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, c.pid, &info, WSTOPPED | WEXITED | WNOWAIT), 0);
    ASSERT_EQ(kill(c.pid, SIGCONT), 0);
    r = finish(c, r);
    EXPECT_BYTES(r.out, long_line + report("60", "", "1: 60%\n"));
    EXPECT_BYTES(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(contents(fault_log()), "") << "no write was taken in part";
    fs::remove(fault_log());
}

// A file is read right however its reads come: from a FIFO whose writer
// sends its first bytes alone, in each pass, and waits until they have been
// read before it sends the rest. The byte-order mark is found when a read
// brings less than the whole of it; a UTF-16 file's code unit or surrogate
// pair may come in two reads.
struct SplitCase {
    const char* name;
    std::string input;
    std::size_t alone; // bytes sent alone
    std::string echo;
    std::string rest; // the output after the echo
    int status;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitRead : public Valiarv, public testing::WithParamInterface<SplitCase> {};

TEST_P(SplitRead, ReadWhole) {
    SKIP_UNLESS_LINUX();
    const SplitCase& s = GetParam();
    ASSERT_EQ(mkfifo(district_file.c_str(), 0600), 0);
    Options o;
    o.seconds = 10;
    Child c = start(o);
    Result r;
    for (int pass = 1; pass <= 2; ++pass) {
        const int w = open_for_program(c, district_file);
        ASSERT_TRUE(write_all(w, s.input.substr(0, s.alone)));
        // Once the pipe is empty, the program's read has brought those bytes alone.
        ASSERT_TRUE(read_up(w)) << "the program did not read the first bytes of pass " << pass;
        ASSERT_TRUE(write_all(w, s.input.substr(s.alone)));
        close(w);
        // The first pass is echoed whole before the second begins.
        if (pass == 1)
            ASSERT_TRUE(
                collect(c, r, [&](const Result& x) { return x.out.size() >= s.echo.size(); }));
    }
    r = finish(c, r);
    EXPECT_BYTES(r.out, s.echo + s.rest);
    EXPECT_BYTES(r.err, "");
    EXPECT_EQ(r.status, s.status);
}

const SplitCase split_cases[] = {
    {"first_byte_alone", mark + example, 1, mark + example, example_report, 0},
    {"two_bytes_alone", mark + example, 2, mark + example, example_report, 0},
    {"first_byte_of_the_utf16_mark_alone", utf16(u16(example)), 1, mark + example, example_report,
     0},
    {"utf16_code_unit_in_two", utf16(u16(example)), 7, mark + example, example_report, 0},
    {"utf16_pair_in_two", utf16(u"1 200 120\U0001F5F3\n"), 22,
     mark + "1 200 120" + ballot_box + "\n", bad_line(1, not_three), 1},
};

INSTANTIATE_TEST_SUITE_P(Table, SplitRead, testing::ValuesIn(split_cases), by_name<SplitCase>);

// Of a line longer than the buffer, each full buffer goes out as soon as it
// has been read, and not before, so the output shows the buffer's size:
// every program we ship has 64 KiB (VALIARV_BUFFER_SIZE), and so must the
// one under test, as it was built. The first pass reads a FIFO, which has a
// writer before the program opens it: Wine reads a FIFO without one as
// ended. The second finds a file in its place.
TEST_F(Valiarv, ALongLineGoesOutABufferAtATime) {
    ASSERT_EQ(mkfifo(district_file.c_str(), 0600), 0);
    const int w = open(district_file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(w, 0);
    const std::string full = "1" + std::string(buffer_size - 1, ' ');
    const std::string input = full + "200 120\n";
    Options o;
    o.seconds = 30;
    Child c = start(o);
    // All but the buffer's last byte, and the program's read of them: a
    // smaller buffer would have been written out by then.
    ASSERT_TRUE(write_all(w, full.substr(0, buffer_size - 1)));
    ASSERT_TRUE(read_up(w)) << "the program did not read the line's start";
    pollfd out = {c.out, POLLIN, 0};
    EXPECT_EQ(poll(&out, 1, 0), 0) << "output came before the buffer was full";
    ASSERT_TRUE(write_all(w, full.substr(buffer_size - 1)));
    Result r;
    EXPECT_TRUE(collect(c, r, [&](const Result& x) { return x.out.size() >= buffer_size; }))
        << "no output once the buffer was full";
    EXPECT_BYTES(r.out, full);
    ASSERT_TRUE(write_all(w, input.substr(buffer_size)));
    const fs::path second = district_file.string() + ".second";
    std::ofstream f(second, std::ios::binary);
    ASSERT_TRUE(f << input && f.flush()) << second;
    fs::rename(second, district_file);
    close(w);
    r = finish(c, r);
    EXPECT_BYTES(r.out, on_platform(input + report("60", "", "1: 60%\n")));
    EXPECT_BYTES(r.err, "");
    EXPECT_EQ(r.status, 0);
}

#if defined(VALIARV_SANITIZED) || defined(__SANITIZE_ADDRESS__)
#define SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED 1
#endif
#endif

// A table too large for memory is a message, not a crash.
TEST_F(Valiarv, TableTooLargeForMemory) {
    SKIP_UNDER_QEMU_IF_LIMITED();
    SKIP_UNLESS_NATIVE();
#ifdef SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    const std::string lines(1000000, '\n');
    put(lines);
    Options o;
    o.address_space = 12 << 20; // enough to run, not for 16 MB of districts
    const Result r = run(o);
    EXPECT_BYTES(r.out, lines + "Failis on liiga palju ridu!\n");
    EXPECT_EQ(r.status, 1);
}

// Runs the program on a file too large to keep: `write_file` writes it into
// a FIFO at the path, from a thread of its own, once for each of the
// program's reads (two, or one where it stops after the first). Only the end
// of the output is kept. `trouble` tells what kept the file from being
// written whole, if anything did.
Result run_on_fifo(Options o, const std::function<bool(int)>& write_file, std::string& trouble,
                   int reads = 2) {
    if (mkfifo(district_file.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo " + district_file.string());
    o.keep_out = 256;
    // Under Wine the writer comes first (tests/process.h), for the one read.
    const bool wine = !runner.empty() && !emulated;
    if (wine && reads != 1)
        throw std::runtime_error("under Wine a FIFO is written for one read only");
    const int early = wine ? open_before_program(district_file) : -1;
    Child c = start(o);
    std::thread writer([&] {
        try {
            for (int pass = 1; pass <= reads; ++pass) {
                const int w = early >= 0 ? early : open_for_program(c, district_file);
                if (early >= 0) {
                    try {
                        wait_for_program(c, w);
                    } catch (...) {
                        close(w);
                        throw;
                    }
                }
                const bool written = write_file(w);
                close(w);
                if (!written)
                    throw std::runtime_error("the program stopped reading in pass " +
                                             std::to_string(pass));
            }
        } catch (const std::exception& e) {
            trouble = e.what();
        }
    });
    Result r = finish(c);
    writer.join();
    return r;
}

// Within a line longer than the buffer too, the first failed write stops the
// program: it reads no further, and the rest of the line finds no reader.
TEST_F(Valiarv, WriteFailsWithinALongLine) {
    SKIP_UNLESS_LINUX();
    Options o;
    o.stdout_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(o.stdout_fd, 0);
    const std::string block(1 << 20, ' ');
    std::string trouble;
    const Result r = run_on_fifo(
        o,
        [&](int w) {
            bool written = write_all(w, "1");
            for (int i = 0; i < 16 && written; ++i)
                written = write_all(w, block);
            return written && write_all(w, " 200 120\n");
        },
        trouble, 1);
    close(o.stdout_fd);
    EXPECT_EQ(trouble, "the program stopped reading in pass 1");
    EXPECT_BYTES(r.err, cannot_write);
    EXPECT_EQ(r.status, 1);
}

// A 32-bit program cannot hold 2^27 districts of 16 bytes: their table would
// be larger than any object there may be. It says so after the first read.
// Its echo, a write a line, goes to a file: Wine writes to a file straight,
// but to a pipe at nearly twice the cost under emulation.
TEST_F(Valiarv, TableTooLargeFor32Bits) {
    if (program_bits != 32)
        GTEST_SKIP() << "only a 32-bit program has so small an address space";
    if (std::getenv("VALIARV_SLOW_TESTS") == nullptr)
        GTEST_SKIP() << "takes some 8 minutes under emulation; VALIARV_SLOW_TESTS=1 runs it";
    const std::size_t lines = std::size_t{1} << 27;
    const std::string block(1 << 20, '\n');
    const fs::path saved = district_file.parent_path() / "stdout.txt";
    Options o;
    o.seconds = 3600;
    o.stdout_fd = open(saved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(o.stdout_fd, 0);
    std::string trouble;
    const Result r = run_on_fifo(
        o,
        [&](int w) {
            bool written = true;
            for (std::size_t done = 0; done < lines && written; done += block.size())
                written = write_all(w, block);
            return written;
        },
        trouble, 1);
    close(o.stdout_fd);
    EXPECT_EQ(trouble, "");
    const std::string line = on_platform("\n");
    const std::string message = on_platform("Failis on liiga palju ridu!\n");
    std::string end;
    while (end.size() < 256)
        end += line;
    end += message;
    std::ifstream out(saved, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::size_t>(out.tellg());
    std::string tail(std::min<std::size_t>(size, 256), '\0');
    out.seekg(static_cast<std::streamoff>(size - tail.size()));
    out.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    EXPECT_BYTES(tail, end.substr(end.size() - 256));
    EXPECT_EQ(size, lines * line.size() + message.size());
    EXPECT_EQ(r.status, 1);
    out.close();
    fs::remove(saved);
}

// A line of any length is echoed whole and read right, in a memory that does
// not grow with it: each file has a line of 256 MiB, and the program runs in
// an address space of 64 MiB.
struct LongCase {
    const char* name;
    std::string head; // then 256 MiB of `fill`, then `tail`
    char fill;
    std::string tail;
    std::string rest; // the output after the echo
    int status;
};

void PrintTo(const LongCase& c, std::ostream* os) {
    *os << c.name;
}

class LongLine : public Valiarv, public testing::WithParamInterface<LongCase> {};

TEST_P(LongLine, EchoedAndRead) {
    SKIP_UNDER_QEMU_IF_LIMITED();
    SKIP_UNLESS_NATIVE();
#ifdef SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    const LongCase& c = GetParam();
    const std::size_t length = 256 << 20;
    const std::string block(1 << 20, c.fill);
    Options o;
    o.address_space = 64 << 20;
    o.seconds = 120;
    std::string trouble;
    const Result r = run_on_fifo(
        o,
        [&](int w) {
            bool written = write_all(w, c.head);
            for (std::size_t done = 0; done < length && written; done += block.size())
                written = write_all(w, block);
            return written && write_all(w, c.tail);
        },
        trouble);
    EXPECT_EQ(trouble, "");
    const std::string end = block.substr(0, 256) + c.tail + c.rest;
    EXPECT_BYTES(r.out, end.substr(end.size() - 256));
    EXPECT_EQ(r.out_bytes, c.head.size() + length + c.tail.size() + c.rest.size());
    EXPECT_BYTES(r.err, "");
    EXPECT_EQ(r.status, c.status);
}

const LongCase long_cases[] = {
    {"blanks_between_integers", "1", ' ', " 200 120\n", report("60", "", "1: 60%\n"), 0},
    {"leading_zeros", "1 200 ", '0', "120\n", report("60", "", "1: 60%\n"), 0},
    {"fault_after_the_first_buffer", "1 200 120", ' ', "x\n", bad_line(1, not_three), 1},
    {"blanks_after_the_third_integer", "1 200 120", ' ', "\n", report("60", "", "1: 60%\n"), 0},
    {"short_line_after", "1 200", ' ', "120\n2 400 300\n", report("70", "1: 60%\n", "2: 75%\n"), 0},
};

INSTANTIATE_TEST_SUITE_P(Table, LongLine, testing::ValuesIn(long_cases), by_name<LongCase>);

// A line longer than the program's buffer comes to it in parts, the first of
// them the size of its buffer. Shifted right by blanks, the first line of a file
// puts each of its parts in turn at the end of that first part, across the
// boundary: `last` is the byte of the line that ends the first part.
struct BoundaryCase {
    const char* name;
    std::string line;
    std::size_t last;
    std::string rest; // the output after the echo
    int status;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) {
    *os << c.name;
}

class BufferBoundary : public Valiarv, public testing::WithParamInterface<BoundaryCase> {};

TEST_P(BufferBoundary, LineReadAcrossIt) {
    const BoundaryCase& c = GetParam();
    const std::string input = std::string(buffer_size - 1 - c.last, ' ') + c.line + "2 400 300\n";
    put(input);
    const Result r = run();
    EXPECT_BYTES(r.out, on_platform(input + c.rest));
    EXPECT_BYTES(r.err, "");
    EXPECT_EQ(r.status, c.status);
}

const std::string shifted = "+12 3456 789\r\n";
const std::string shifted_report = report("28", "12: 22%\n", "2: 75%\n");
const std::string zeros = "7 00000000000000000200 100\n";
const std::string zeros_report = report("66", "7: 50%\n", "2: 75%\n");

// clang-format off
const BoundaryCase boundary_cases[] = {
    {"sign", shifted, 0, shifted_report, 0},
    {"first_integer", shifted, 1, shifted_report, 0},
    {"second_integer", shifted, 5, shifted_report, 0},
    {"third_integer", shifted, 10, shifted_report, 0},
    {"carriage_return", shifted, 11, shifted_report, 0},
    {"line_feed", shifted, 12, shifted_report, 0},
    {"line_within", shifted, 13, shifted_report, 0},
    // Ten digits before the boundary and an eleventh after it are one
    // integer, too large, not two.
    {"eleventh_digit", "10000000005 200\n", 9, bad_line(1, not_three), 1},
    // Ten digits before the boundary and nineteen after it: far too large,
    // however the sum of them would wrap in 64 bits.
    {"huge_integer", "1 200 42949672968509551495916552312\n", 15, bad_line(1, not_three), 1},
    // Leading zeros on both sides of the boundary, and the digits after them
    // on either side, are one integer.
    {"within_leading_zeros", zeros, 10, zeros_report, 0},
    {"after_leading_zeros", zeros, 18, zeros_report, 0},
    {"first_digit_after_zeros", zeros, 19, zeros_report, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, BufferBoundary, testing::ValuesIn(boundary_cases),
                         by_name<BoundaryCase>);

// Totals whose hundredfold does not fit 64 bits take 42949673 districts,
// more than a gigabyte of lines, fed through a FIFO. Every line has fewer
// eligible voters than voters: the total that overflows is the voters',
// above and below.
struct HugeCase {
    const char* name;
    std::string line;
};

void PrintTo(const HugeCase& c, std::ostream* os) {
    *os << c.name;
}

class TotalsTooLarge : public Valiarv, public testing::WithParamInterface<HugeCase> {};

TEST_P(TotalsTooLarge, Reported) {
    SKIP_UNLESS_LINUX();
    if (emulated && std::getenv("VALIARV_SLOW_TESTS") == nullptr)
        GTEST_SKIP() << "takes minutes under emulation, twice as long as natively or more; "
                        "VALIARV_SLOW_TESTS=1 runs it";
    const std::string& line = GetParam().line;
    const std::size_t lines = 42949673, per_block = 10000;
    std::string block, rest;
    for (std::size_t i = 0; i < per_block; ++i)
        block += line;
    for (std::size_t i = 0; i < lines % per_block; ++i)
        rest += line;
    Options o;
    o.seconds = emulated ? 1800 : 600;
    std::string trouble;
    const Result r = run_on_fifo(
        o,
        [&](int w) {
            bool written = true;
            for (std::size_t i = 0; i < lines / per_block && written; ++i)
                written = write_all(w, block);
            return written && write_all(w, rest);
        },
        trouble);
    EXPECT_EQ(trouble, "");
    const std::string message = "Koguarvud on liiga suured!\n";
    const std::string end = block.substr(block.size() - 256) + message;
    EXPECT_BYTES(r.out, end.substr(end.size() - 256));
    EXPECT_EQ(r.out_bytes, lines * line.size() + message.size());
    EXPECT_BYTES(r.err, "");
    EXPECT_EQ(r.status, 1);
}

const HugeCase huge_cases[] = {
    {"voters_above_64_bits", "0 200 2147483647\n"},
    {"voters_below_64_bits", "0 200 -2147483648\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, TotalsTooLarge, testing::ValuesIn(huge_cases), by_name<HugeCase>);

// Started from Explorer, a console program gets a console of its own, whose
// window closes with it: there, and only there, the program asks for Enter
// and waits for it before it ends. Started by any other program, from cmd,
// in a console that another process shares, or with its streams
// redirected, it ends as it always does. The launcher starts it so and
// writes what its console shows if it waits, then presses Enter; a console
// that it shares with the program it shows once the program has ended.
// EnterAtStart and EnterInOutput: in a console of its own, where Enter is
// pressed before the prompt, as the program starts or once its output shows.
enum class From { Explorer, ExplorerOtherCase, Other };
enum class Via { OwnConsole, Cmd, SharedConsole, Redirected, EnterAtStart, EnterInOutput };

struct StartCase {
    const char* name;
    From from;
    Via via;
    At at;
    std::string input;
    // What the console showed if it waited, or once it ended in the
    // launcher's console, else what it wrote to the launcher's streams.
    std::string out;
    int status;
    std::size_t rows = 0; // only so many of the console's last rows are compared; 0 for all
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

// The last `rows` lines of `s`, or all of it if `rows` is 0 or it has fewer.
std::string last_rows(const std::string& s, std::size_t rows) {
    std::size_t from = s.size();
    for (std::size_t n = 0; n < rows && from > 0; ++n)
        from = from < 2 ? 0 : s.rfind('\n', from - 2) + 1; // npos + 1 is 0
    return rows == 0 ? s : s.substr(from);
}

class StartedFrom : public Valiarv, public testing::WithParamInterface<StartCase> {};

TEST_P(StartedFrom, WaitsForEnterOnlyFromExplorer) {
    const StartCase& c = GetParam();
    if (explorer_program.empty())
        GTEST_SKIP() << "needs a Windows program and the launcher";
    if (!put_at(c.at, c.input))
        GTEST_SKIP() << drive_kept;
    // Long enough for the program to have ended, unless it waits; emulation is slower.
    const int seconds = program_bits == 32 ? 10 : 2;
    Options o;
    o.starter = {c.from == From::Explorer            ? explorer_program
                 : c.from == From::ExplorerOtherCase ? explorer_other_case
                                                     : launcher_program};
    if (c.via == Via::SharedConsole)
        o.starter.push_back("--shared-console");
    else if (c.via == Via::Redirected)
        o.starter.push_back("--redirected");
    else if (c.via == Via::EnterAtStart)
        o.starter.push_back("--enter-at-start");
    else if (c.via == Via::EnterInOutput)
        o.starter.push_back("--enter-in-output");
    o.starter.push_back(std::to_string(seconds));
    if (c.via == Via::Cmd)
        o.starter.insert(o.starter.end(), {"cmd", "/c"});
    // Tried up to three times, each given twice as long as the last.
    o.seconds = 7 * seconds + 120;
    const Result r = run(o);
    const std::string shown = c.via == Via::Redirected ? on_platform(c.out) : c.out;
    EXPECT_BYTES(last_rows(r.out, c.rows), last_rows(shown, c.rows));
    EXPECT_BYTES(r.err, "");
    EXPECT_EQ(r.status, c.status);
}

// What the console shows of a program that waits: its texts in UTF-16, shown
// here in UTF-8, then an empty row and the request, the cursor a blank after it.
std::string held(const std::string& shown) {
    return utf8(shown) + "\nAkna sulgemiseks vajutage Enter. \n";
}

// The line that names the file a console's program could not open.
std::string looked_for(const std::string& after) {
    return "Otsitud fail: M:\\Ulvikand\\VRSK\\Harjutused\\ValiArv.txt" + after + "\n";
}

std::string repeated(const std::string& s, int times) {
    std::string r;
    for (int i = 0; i < times; ++i)
        r += s;
    return r;
}

// An echo of 500 lines, long enough for Enter to be pressed while it scrolls
// by, and longer than Wine's console (150 rows): 11% overall.
const std::string long_echo = repeated("1 100 10\n", 499) + "2 100 1000\n";
const std::string long_echo_shown =
    held(long_echo + report("11", repeated("1: 10%\n", 499), "2: 1000%\n"));

constexpr From explorer = From::Explorer, other = From::Other;

// clang-format off
const StartCase start_cases[] = {
    {"explorer_report", explorer, Via::OwnConsole, At::File, example, held(example + example_report), 0},
    {"explorer_bad_line", explorer, Via::OwnConsole, At::File, "1 200 120 4\n",
     held("1 200 120 4\n" + bad_line(1, not_three)), 1},
    // A console names the file it looked for and why, its drive if that is
    // missing, as on most computers; once, in a window held open too.
    {"explorer_no_file", explorer, Via::OwnConsole, At::Nothing, "", held(cannot_open + looked_for(" (faili pole)")), 1},
    {"explorer_read_fails", explorer, Via::OwnConsole, At::Unreadable, "", held(cannot_open + looked_for(" (ei saa lugeda)")), 1},
    {"explorer_no_drive", explorer, Via::OwnConsole, At::NoDrive, "",
     held(cannot_open + looked_for(" (ketast M: pole)")), 1},
    {"other_program_no_drive", other, Via::OwnConsole, At::NoDrive, "", "", 1},
    {"explorer_cmd_no_drive", explorer, Via::Cmd, At::NoDrive, "", "", 1},
    {"explorer_shared_console_no_drive", explorer, Via::SharedConsole, At::NoDrive, "",
     utf8(cannot_open + looked_for(" (ketast M: pole)")), 1},
    {"explorer_redirected_no_drive", explorer, Via::Redirected, At::NoDrive, "", cannot_open, 1},
    // Windows' names do not depend on case.
    {"explorer_in_another_case", From::ExplorerOtherCase, Via::OwnConsole, At::File, example,
     held(example + example_report), 0},
    // Keys pressed before the prompt do not close the window: it still
    // waits, and shows the report's end and the prompt.
    {"explorer_enter_at_start", explorer, Via::EnterAtStart, At::File, long_echo, long_echo_shown, 0, 8},
    {"explorer_enter_in_the_echo", explorer, Via::EnterInOutput, At::File, long_echo, long_echo_shown, 0, 8},
    {"other_program", other, Via::OwnConsole, At::File, example, "", 0},
    {"other_program_message", other, Via::OwnConsole, At::Nothing, "", "", 1},
    {"cmd", other, Via::Cmd, At::File, example, "", 0},
    // A batch file double-clicked in Explorer: cmd shares the console.
    {"explorer_cmd", explorer, Via::Cmd, At::File, example, "", 0},
    {"explorer_shared_console", explorer, Via::SharedConsole, At::File, example, utf8(example + example_report), 0},
    {"explorer_redirected", explorer, Via::Redirected, At::File, example, example + example_report, 0},
    // A file saved with a byte-order mark: a console shows its first line
    // without it, the launcher's streams get it.
    {"explorer_byte_order_mark", explorer, Via::OwnConsole, At::File, mark + example,
     held(example + example_report), 0},
    {"other_program_byte_order_mark", other, Via::SharedConsole, At::File, mark + example,
     utf8(example + example_report), 0},
    {"explorer_redirected_byte_order_mark", explorer, Via::Redirected, At::File, mark + example,
     mark + example + example_report, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, StartedFrom, testing::ValuesIn(start_cases), by_name<StartCase>);

// GoogleTest's summary names the skipped rows; this tells why, after it,
// each reason with its rows, so that the end of a run says what another
// platform or machine would run.
class SkipReasons : public testing::EmptyTestEventListener {
    std::vector<std::pair<std::string, std::vector<std::string>>> reasons;
    std::string test;

    void OnTestStart(const testing::TestInfo& t) override {
        test = t.test_suite_name() + "."s + t.name();
    }
    void OnTestPartResult(const testing::TestPartResult& part) override {
        if (!part.skipped())
            return;
        auto r = reasons.begin();
        while (r != reasons.end() && r->first != part.message())
            ++r;
        if (r == reasons.end())
            r = reasons.insert(r, {part.message(), {}});
        r->second.push_back(test);
    }
    // End events come to the listeners last added first: this one's comes
    // after the summary, which is printed at the iteration's end.
    void OnTestProgramEnd(const testing::UnitTest&) override {
        for (const auto& [why, tests] : reasons) {
            std::cout << "[  SKIPPED ] " << tests.size()
                      << (tests.size() == 1 ? " test: " : " tests: ") << why << "\n";
            for (const std::string& t : tests)
                std::cout << "                " << t << "\n";
        }
        std::cout << std::flush;
    }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SkipReasons);
    // A program that stops reading its FIFO must fail a test, not end it.
    signal(SIGPIPE, SIG_IGN);
    program = VALIARV_PROGRAM;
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
        else if (flag == "--code-page-program")
            code_page_program = value;
        else if (a == "--program-bits=32")
            program_bits = 32;
        else if (a == "--emulated")
            emulated = true;
        else if (flag == "--failio")
            failio = value;
        else if (flag == "--deadline-scale" &&
                 std::sscanf(value.c_str(), "%d", &deadline_scale) == 1 && deadline_scale >= 1)
            ;
        else if (flag == "--holder")
            holder_program = value;
        else if (flag == "--launcher")
            launcher_program = value;
        else if (flag == "--explorer")
            explorer_program = value;
        else if (flag == "--explorer-other-case")
            explorer_other_case = value;
        else {
            std::cerr << "valiarv_tests: unknown option " << a << "\n";
            return 2;
        }
    }
    take_own_drive(drive.parent_path(), VALIARV_DRIVES);
    // A Windows row's drive is the folder of the Wine that it was given.
    if (const std::string wine = given_resource("WINES"); !wine.empty())
        drive /= wine;
    district_file = drive / "Ulvikand" / "VRSK" / "Harjutused" / "ValiArv.txt";
    return RUN_ALL_TESTS();
}
