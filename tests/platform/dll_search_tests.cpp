// Where the program's DLL loads by name look once its first step has run.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/dll_search.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

TEST(DllSearch, NeitherTheProgramsFolderNorTheCurrentFolderIsSearched) {
    // A DLL of a name only these folders have: beside the test program and in the
    // current folder.
    const fs::path planted = test::ProgramFolder() / "halvex-planted.dll";
    ASSERT_TRUE(fs::exists(planted));
    const HMODULE byPath = LoadLibraryW(planted.c_str());
    ASSERT_NE(byPath, nullptr) << "the planted DLL does not load at all";
    FreeLibrary(byPath);
    test::TempDir current;
    fs::copy_file(planted, current.path() / "halvex-planted.dll");
    const test::ScopedCurrentFolder inCurrent(current.path());

    RestrictDllSearch();
    EXPECT_EQ(LoadLibraryW(L"halvex-planted.dll"), nullptr);
    // The system folder's DLLs still load by name.
    EXPECT_NE(LoadLibraryW(L"version.dll"), nullptr);
}

}  // namespace
}  // namespace halvex
