// Starts a Windows console program as Explorer starts it, in a console of its
// own, and tells what a person at that console would see. Built as
// explorer.exe it is what the program takes for Explorer; under any other
// name, another program.
//   launcher.exe [--shared-console | --redirected | --enter-at-start |
//                 --enter-in-output] SECONDS PROGRAM [ARGUMENT...]
// --shared-console  the program gets the launcher's own console instead,
//                   which the launcher writes (as below) once the program
//                   has ended
// --redirected      its standard streams are the launcher's own, in a
//                   console of its own
// --enter-at-start  Enter is pressed on the program's console as soon as it
//                   has one, as a person does who waits for nothing
// --enter-in-output Enter is pressed once the console shows the program's
//                   first output, as a person does while it scrolls by
// Either of the last two lets go of the console at once, long before a
// program of some hundreds of lines decides whether to wait.
// A program that has not ended SECONDS after its start, and whose console
// then stays the same for a second, is waiting for a person: the launcher
// writes what the console shows to standard output (UTF-8, a line a row,
// without the blanks at the ends of rows, but those before the cursor, or
// the empty rows at the end) and presses Enter on it. The exit status is
// the program's; 124 if Enter does not end it, 125 if the launcher cannot
// do its part. Under Wine, a console of its own is a window: without a
// display, the null graphics driver's.

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>

namespace {

// How long a program that is waiting for Enter gets to end once it is pressed.
const DWORD after_enter_ms = 60000;

std::wstring quoted(const wchar_t* word) {
    return L"\"" + std::wstring(word) + L"\"";
}

void say(HANDLE to, const std::wstring& text) {
    const int length = static_cast<int>(text.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), bytes, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(to, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// What the console of the process attached to shows, down to its cursor's row.
std::wstring screen() {
    const HANDLE out = open_console(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::wstring shown;
    if (out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info)) {
        std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD got = 0;
            if (!ReadConsoleOutputCharacterW(out, row.data(), static_cast<DWORD>(row.size()),
                                             {0, y}, &got))
                got = 0;
            std::wstring line = row.substr(0, got);
            // What a person types next goes where the cursor is.
            const std::size_t cursor = y == info.dwCursorPosition.Y
                                           ? static_cast<std::size_t>(info.dwCursorPosition.X)
                                           : 0;
            line.erase(std::min(std::max(line.find_last_not_of(L' ') + 1, cursor), line.size()));
            shown += line + L"\n";
        }
        while (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, L"\n\n") == 0)
            shown.pop_back();
        if (shown == L"\n")
            shown.clear();
    }
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    return shown;
}

bool press_enter() {
    const HANDLE in = open_console(L"CONIN$");
    if (in == INVALID_HANDLE_VALUE)
        return false;
    INPUT_RECORD keys[2]{};
    for (int i = 0; i < 2; ++i) {
        keys[i].EventType = KEY_EVENT;
        keys[i].Event.KeyEvent.bKeyDown = i == 0;
        keys[i].Event.KeyEvent.wRepeatCount = 1;
        keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
        keys[i].Event.KeyEvent.wVirtualScanCode =
            static_cast<WORD>(MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC));
        keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
    }
    DWORD written = 0;
    const bool pressed = WriteConsoleInputW(in, keys, 2, &written) && written == 2;
    CloseHandle(in);
    return pressed;
}

enum class Early { Pressed, Ended, NotPressed };

// Presses Enter on the console of the program just started, once it has one
// (and, if `in_output`, once that shows something), and lets go of it.
// Ended: the program ended before the launcher had let go.
Early enter_early(HANDLE process, DWORD id, bool in_output) {
    while (!AttachConsole(id))
        if (WaitForSingleObject(process, 1) == WAIT_OBJECT_0)
            return Early::Ended;
    bool ended = false;
    while (in_output && !ended && screen().empty())
        ended = WaitForSingleObject(process, 1) == WAIT_OBJECT_0;
    const bool pressed = ended || press_enter();
    FreeConsole();
    if (ended || WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
        return Early::Ended;
    return pressed ? Early::Pressed : Early::NotPressed;
}

HANDLE inheritable(DWORD which) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    return copy;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    int first = 1;
    const auto option = [&](const wchar_t* name) {
        return argc > 1 && std::wcscmp(argv[1], name) == 0;
    };
    const bool shared = option(L"--shared-console");
    const bool redirected = option(L"--redirected");
    const bool enter_at_start = option(L"--enter-at-start");
    const bool enter_in_output = option(L"--enter-in-output");
    if (shared || redirected || enter_at_start || enter_in_output)
        ++first;
    if (argc < first + 2) {
        say(err, L"usage: launcher.exe [--shared-console | --redirected | --enter-at-start | "
                 L"--enter-in-output] SECONDS PROGRAM [ARGUMENT...]\n");
        return 125;
    }
    DWORD settle_ms = static_cast<DWORD>(std::wcstoul(argv[first], nullptr, 10) * 1000);
    std::wstring command;
    for (int i = first + 1; i < argc; ++i)
        command += (i > first + 1 ? L" " : L"") + quoted(argv[i]);

    // Whatever console Wine gave the launcher is not the program's.
    FreeConsole();
    if (shared && !AllocConsole()) {
        say(err, L"launcher: no console of its own\n");
        return 125;
    }
    STARTUPINFOW start{};
    start.cb = sizeof start;
    if (redirected) {
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = inheritable(STD_INPUT_HANDLE);
        start.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
        start.hStdError = inheritable(STD_ERROR_HANDLE);
    }
    // The launcher attaches to the program's console only once the program
    // should have decided whether to wait: a second process in its console
    // would change that. If the program ends after all, it may have seen
    // the launcher there, so it is started again and given longer; so too
    // if it ends before an early Enter's launcher has let go of it.
    for (int attempt = 1; attempt <= 3; ++attempt, settle_ms *= 2) {
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, redirected,
                            shared ? 0 : CREATE_NEW_CONSOLE, nullptr, nullptr, &start, &process)) {
            say(err, L"launcher: cannot start " + command + L"\n");
            return 125;
        }
        CloseHandle(process.hThread);
        DWORD status = 125;
        if (enter_at_start || enter_in_output) {
            const Early early = enter_early(process.hProcess, process.dwProcessId, enter_in_output);
            if (early == Early::NotPressed) {
                say(err, L"launcher: cannot press Enter\n");
                TerminateProcess(process.hProcess, 125);
                return 125;
            }
            if (early == Early::Ended) {
                CloseHandle(process.hProcess);
                continue;
            }
        }
        if (WaitForSingleObject(process.hProcess, settle_ms) == WAIT_OBJECT_0) {
            if (shared)
                say(out, screen());
            GetExitCodeProcess(process.hProcess, &status);
            return static_cast<int>(status);
        }
        // It may have ended in between, and its console with it; on a loaded
        // machine its console may not be there yet, so while it runs it is
        // tried again, for as long again.
        bool attached = shared;
        for (DWORD waited = 0; !attached; waited += 200) {
            attached = AttachConsole(process.dwProcessId) != 0;
            if (attached || waited >= settle_ms ||
                WaitForSingleObject(process.hProcess, 200) == WAIT_OBJECT_0)
                break;
        }
        if (!attached) {
            if (WaitForSingleObject(process.hProcess, 5000) == WAIT_OBJECT_0) {
                GetExitCodeProcess(process.hProcess, &status);
                return static_cast<int>(status);
            }
            say(err, L"launcher: cannot attach to the program's console\n");
            TerminateProcess(process.hProcess, 125);
            return 125;
        }
        std::wstring shown = screen();
        bool ended = false;
        for (int same = 0; same < 5 && !ended;) {
            ended = WaitForSingleObject(process.hProcess, 200) == WAIT_OBJECT_0;
            const std::wstring now = screen();
            same = now == shown ? same + 1 : 0;
            shown = now;
        }
        if (ended && !shared) {
            FreeConsole();
            CloseHandle(process.hProcess);
            continue;
        }
        if (!ended) {
            say(out, shown);
            if (!press_enter()) {
                say(err, L"launcher: cannot press Enter\n");
                TerminateProcess(process.hProcess, 125);
            } else if (WaitForSingleObject(process.hProcess, after_enter_ms) != WAIT_OBJECT_0) {
                say(err, L"launcher: the program did not end when Enter was pressed\n");
                TerminateProcess(process.hProcess, 124);
            }
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        GetExitCodeProcess(process.hProcess, &status);
        return static_cast<int>(status);
    }
    say(err, L"launcher: the program ended each time after the launcher came to its console\n");
    return 125;
}
