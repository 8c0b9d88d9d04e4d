// Runs a Windows console program with the console's output code page set
// first, as `chcp` would, so that the tests see what a console in that code
// page shows of what the program writes:
//   codepage.exe CODEPAGE PROGRAM [ARGUMENT...]
// Its exit status is the program's.

#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3)
        return 2;
    if (!SetConsoleOutputCP(static_cast<UINT>(std::wcstoul(argv[1], nullptr, 10))))
        return 3;
    std::wstring command;
    for (int i = 2; i < argc; ++i)
        command += (i > 2 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[2], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &start, &process))
        return 4;
    DWORD status = 4;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
