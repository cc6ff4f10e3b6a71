// A small program for the process tests of the Windows form, copied under the name a
// test needs. What it does follows from that name:
//   rec*   writes its working folder to NAME.cwd, its command line to NAME.cmdline and
//          each argument on a line of its own to NAME.args (renamed into place when
//          complete), all beside itself in UTF-8, and ends with exit code 7;
//   wait*  writes its process id to "pid" beside itself, waits (at most 5 s) for a file
//          "go" there, then writes "done" and ends with 0;
//   else   when the environment names a file in SETUP_RECORD (the install tests' setup
//          program), writes its working folder and then each argument, one a line, in
//          UTF-8 there (renamed into place when complete) and ends with the exit code in
//          SETUP_EXIT_CODE (0 without); otherwise sleeps as many seconds as its first
//          argument says, then ends with 0.
#include <windows.h>

#include <fstream>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

void Write(const std::wstring& path, const std::string& text) {
    std::ofstream(path.c_str(), std::ios::binary) << text;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::wstring self(module, length);
    const std::wstring folder = self.substr(0, self.rfind(L'\\'));
    std::wstring name = self.substr(folder.size() + 1);
    for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));

    if (name.rfind(L"rec", 0) == 0) {
        wchar_t cwd[MAX_PATH];
        const DWORD cwdLength = GetCurrentDirectoryW(MAX_PATH, cwd);
        Write(self + L".cwd", Utf8(std::wstring(cwd, cwdLength)) + "\n");
        Write(self + L".cmdline", Utf8(GetCommandLineW()));
        std::string lines;
        for (int i = 1; i < argc; ++i) lines += Utf8(argv[i]) + "\n";
        Write(self + L".tmp", lines);
        MoveFileExW((self + L".tmp").c_str(), (self + L".args").c_str(), MOVEFILE_REPLACE_EXISTING);
        return 7;
    }
    if (name.rfind(L"wait", 0) == 0) {
        Write(folder + L"\\pid.tmp", std::to_string(GetCurrentProcessId()) + "\n");
        MoveFileExW((folder + L"\\pid.tmp").c_str(), (folder + L"\\pid").c_str(), MOVEFILE_REPLACE_EXISTING);
        for (int i = 0; i < 500 && !Exists(folder + L"\\go"); ++i) Sleep(10);
        Write(folder + L"\\done", "done\n");
        return 0;
    }
    if (const wchar_t* record = _wgetenv(L"SETUP_RECORD"); record != nullptr && *record != L'\0') {
        wchar_t cwd[MAX_PATH];
        const DWORD cwdLength = GetCurrentDirectoryW(MAX_PATH, cwd);
        std::string lines = Utf8(std::wstring(cwd, cwdLength)) + "\n";
        for (int i = 1; i < argc; ++i) lines += Utf8(argv[i]) + "\n";
        const std::wstring temporary = std::wstring(record) + L".tmp";
        Write(temporary, lines);
        MoveFileExW(temporary.c_str(), record, MOVEFILE_REPLACE_EXISTING);
        const wchar_t* exitCode = _wgetenv(L"SETUP_EXIT_CODE");
        return exitCode != nullptr ? _wtoi(exitCode) : 0;
    }
    Sleep(argc > 1 ? static_cast<DWORD>(_wtoi(argv[1])) * 1000 : 0);
    return 0;
}
