// What Windows' subst does, for the guides' test under Wine, whose own subst
// is a stub: it says nothing, makes no drive and reports success, even for a
// folder that does not exist. This one refuses what Windows refuses, with
// its words and status 1:
//   subst.exe X: FOLDER   "Path not found - FOLDER" unless FOLDER is a folder;
//                         "Drive already SUBSTed" if X: is a drive already
//   subst.exe X: /D       "Invalid parameter - X:" unless X: is a drive
// and asks the test to make the drive or take it away: a Wine drive is a
// link in the prefix, which only the Unix side can make (Wine's mount
// manager, which could, does not come up reliably in a new prefix under
// emulation). The request is a file "request" in the folder that
// VALIARV_SUBST_REQUESTS names, the letter on its first line and the
// folder's Unix path on the second (none to take it away); the test
// deletes the file once it has done so.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

int refuse(const std::wstring& message) {
    std::fwprintf(stderr, L"%ls\n", message.c_str());
    return 1;
}

bool is_drive(wchar_t letter) {
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    return GetFileAttributesW(root) != INVALID_FILE_ATTRIBUTES;
}

// Waits a minute at most for a condition that the test brings about.
template <class Condition> bool wait_for(Condition done) {
    for (int tries = 0; tries < 1200; ++tries) {
        if (done())
            return true;
        Sleep(50);
    }
    return false;
}

// The test makes the drive the Unix folder, or takes it away if there is none.
int ask(wchar_t letter, const std::string& unix_folder) {
    wchar_t folder[MAX_PATH];
    if (GetEnvironmentVariableW(L"VALIARV_SUBST_REQUESTS", folder, MAX_PATH) == 0)
        return refuse(L"subst: VALIARV_SUBST_REQUESTS names no folder");
    const std::wstring request = std::wstring(folder) + L"\\request";
    const std::wstring written = request + L".new";
    FILE* f = _wfopen(written.c_str(), L"wb");
    if (f == nullptr)
        return refuse(L"subst: cannot write " + written);
    std::fprintf(f, "%c\n%s\n", static_cast<char>(std::towlower(letter)), unix_folder.c_str());
    std::fclose(f);
    // Whole when the test sees it.
    if (!MoveFileW(written.c_str(), request.c_str()))
        return refuse(L"subst: cannot write " + request);
    const bool made = !unix_folder.empty();
    if (!wait_for([&] { return GetFileAttributesW(request.c_str()) == INVALID_FILE_ATTRIBUTES; }) ||
        !wait_for([&] { return is_drive(letter) == made; }))
        return refuse(L"subst: the test did not answer");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 || std::wcslen(argv[1]) != 2 || argv[1][1] != L':' || !std::iswalpha(argv[1][0]))
        return refuse(L"Incorrect number of parameters");
    const wchar_t letter = argv[1][0];
    if (_wcsicmp(argv[2], L"/D") == 0) {
        if (!is_drive(letter))
            return refuse(L"Invalid parameter - " + std::wstring(argv[1]));
        return ask(letter, "");
    }
    const DWORD attributes = GetFileAttributesW(argv[2]);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse(L"Path not found - " + std::wstring(argv[2]));
    if (is_drive(letter))
        return refuse(L"Drive already SUBSTed");
    // Wine's own export, found where Wine runs the program.
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* folder = unix_name != nullptr ? unix_name(argv[2]) : nullptr;
    if (folder == nullptr)
        return refuse(L"subst: no Unix name for " + std::wstring(argv[2]));
    const int status = ask(letter, folder);
    HeapFree(GetProcessHeap(), 0, folder);
    return status;
}
