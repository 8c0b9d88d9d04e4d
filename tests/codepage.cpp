// Runs a Windows console program with the console's output code page set
// first, as `chcp` would, so that the tests see what a console in that code
// page shows of what the program writes:
//   codepage.exe [--stdout-input] CODEPAGE PROGRAM [ARGUMENT...]
// --stdout-input  the program's standard output is the console's input,
//                 a console handle that takes no text
// Its exit status is the program's.

#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    const bool to_input = argc > 1 && std::wcscmp(argv[1], L"--stdout-input") == 0;
    const int first = to_input ? 2 : 1;
    if (argc < first + 2)
        return 2;
    if (!SetConsoleOutputCP(static_cast<UINT>(std::wcstoul(argv[first], nullptr, 10))))
        return 3;
    std::wstring command;
    for (int i = first + 1; i < argc; ++i)
        command += (i > first + 1 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    if (to_input) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        start.hStdOutput =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherited, OPEN_EXISTING, 0, nullptr);
        start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        if (start.hStdOutput == INVALID_HANDLE_VALUE)
            return 3;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[first + 1], command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &start, &process))
        return 4;
    DWORD status = 4;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
