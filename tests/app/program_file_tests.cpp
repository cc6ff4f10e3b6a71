// The Windows program file as it ships: a windowed program whose resources carry the
// icon, the project's version and the manifest the system reads before the first line
// of the program runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

const wchar_t* const kProgram = HALVEX_PROGRAM_W;

std::vector<char> ReadAll(const wchar_t* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program file loaded as data: its resources without running any of its code.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryExW(kProgram, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    std::string Resource(LPCWSTR type, int id) const {
        HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
        if (!found) return {};
        HGLOBAL data = LoadResource(module_, found);
        return std::string(static_cast<const char*>(LockResource(data)), SizeofResource(module_, found));
    }
    HMODULE module_ = nullptr;
};

TEST(ProgramFile, IsAWindowedProgramWithoutConsole) {
    std::vector<char> file = ReadAll(kProgram);
    ASSERT_GT(file.size(), 0x400u);
    std::int32_t peOffset = 0;
    std::memcpy(&peOffset, file.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), sizeof(peOffset));
    ASSERT_LT(static_cast<std::size_t>(peOffset) + sizeof(IMAGE_NT_HEADERS32), file.size());
    IMAGE_NT_HEADERS32 headers;
    std::memcpy(&headers, file.data() + peOffset, sizeof(headers));
    ASSERT_EQ(headers.Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
    EXPECT_EQ(headers.FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(headers.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

// The names of the DLLs in the import table of a 32-bit PE file; empty when it has none or
// cannot be read.
std::vector<std::string> ImportedDlls(const std::vector<char>& file) {
    auto read = [&](std::size_t at, auto& into) {
        if (at + sizeof into > file.size()) return false;
        std::memcpy(&into, file.data() + at, sizeof into);
        return true;
    };
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS32 headers;
    if (!read(0, dos) || !read(dos.e_lfanew, headers)) return {};
    const std::size_t sections = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                                 headers.FileHeader.SizeOfOptionalHeader;
    // A relative virtual address as an offset into the file, through the section holding it.
    auto offset = [&](DWORD rva) -> std::size_t {
        for (WORD i = 0; i < headers.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section;
            if (!read(sections + i * sizeof section, section)) return 0;
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.Misc.VirtualSize)
                return rva - section.VirtualAddress + section.PointerToRawData;
        }
        return 0;
    };
    std::vector<std::string> names;
    const DWORD table = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (std::size_t at = offset(table); at != 0; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR entry;
        if (!read(at, entry) || entry.Name == 0) break;
        const std::size_t name = offset(entry.Name);
        if (name == 0 || name >= file.size()) return {};
        names.emplace_back(file.data() + name, strnlen(file.data() + name, file.size() - name));
    }
    return names;
}

TEST(ProgramFile, ImportsOnlyKnownDlls) {
    // The KnownDLLs of every supported Windows (7 to 11): the system maps its own copy of
    // these whatever lies in the program's folder. Any other DLL must be bound late, from
    // the system folder (wininet, wintrust, bcrypt, crypt32 and comctl32 are not KnownDLLs).
    const std::set<std::string> known = {"advapi32.dll", "comdlg32.dll", "gdi32.dll",    "imagehlp.dll", "imm32.dll",
                                         "kernel32.dll", "msctf.dll",    "msvcrt.dll",   "normaliz.dll", "nsi.dll",
                                         "ole32.dll",    "oleaut32.dll", "psapi.dll",    "rpcrt4.dll",   "sechost.dll",
                                         "setupapi.dll", "shell32.dll",  "shlwapi.dll",  "user32.dll",   "wldap32.dll",
                                         "ws2_32.dll"};
    const std::vector<std::string> imported = ImportedDlls(ReadAll(kProgram));
    ASSERT_FALSE(imported.empty());
    for (std::string name : imported) {
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(known.count(name)) << name << " is imported but is not a KnownDLL";
    }
}

TEST(ProgramFile, VersionInformationIsTheProjectVersion) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(kProgram, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(kProgram, 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (DWORD{HALVEX_VERSION_MAJOR} << 16) | HALVEX_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD{HALVEX_VERSION_PATCH} << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT units = 0;
        std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
        if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &units) || !value)
            return std::wstring();
        return std::wstring(value);
    };
    EXPECT_EQ(text(L"FileVersion"), HALVEX_VERSION_W);
    EXPECT_EQ(text(L"ProductVersion"), HALVEX_VERSION_W);
    EXPECT_EQ(text(L"OriginalFilename"), L"halvexupdate.exe");
    EXPECT_EQ(text(L"FileDescription"), L"\u81EA\u52A8\u5B89\u88C5\u548C\u66F4\u65B0\u7A0B\u5E8F");
}

TEST_F(ProgramResources, ManifestAsksNoElevationIsDpiAwareAndTakesCommonControls6) {
    // The system reads the manifest of a program file from resource 1 alone.
    std::string manifest = Resource(RT_MANIFEST, 1);
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
        << manifest;
}

TEST_F(ProgramResources, MainIconIsTheFirstIconGroupWithItsImages) {
    // The shell shows the program's first icon group: the main frame's, 128.
    std::string group = Resource(RT_GROUP_ICON, 128);
    ASSERT_GE(group.size(), 6u + 14u);
    std::uint16_t count = 0;
    std::memcpy(&count, group.data() + 4, sizeof(count));
    ASSERT_GE(count, 1);
    EXPECT_EQ(group.size(), 6u + 14u * count);
    HICON icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(128), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr);
    if (icon) DestroyIcon(icon);
}

}  // namespace
