// Runs a Windows program while a file is held open as Excel holds a file it
// has saved and still shows: for reading and writing, shared with readers
// only, so that another program may read it but not write it.
//   holder.exe FILE PROGRAM [ARGUMENT...]
// Its exit status is the program's; 125 if it cannot do its part.

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3)
        return 125;
    const HANDLE held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        return 125;
    std::wstring command;
    for (int i = 2; i < argc; ++i)
        command += (i > 2 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[2], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &start, &process))
        return 125;
    DWORD status = 125;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(held);
    return static_cast<int>(status);
}
