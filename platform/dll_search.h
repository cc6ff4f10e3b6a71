// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32), or SetDllDirectoryW(L"") where
// the system lacks it: where the process looks for the DLLs it loads by name.
//
// On Windows the standard search begins in the program's own folder and may include the
// current folder; the program runs from download and package folders that came from
// elsewhere, so a DLL of a system DLL's name there would run inside it. The program's
// first step limits the search to the system folder (SetDefaultDllDirectories, from
// Windows 8 on and on Windows 7 with update KB2533623, looked up at run time since
// Windows 7 without the update lacks it); without it, SetDllDirectoryW(L"") takes the
// current folder out of the search, and the program's folder stays in it.
//
// The system DLLs that are not KnownDLLs (which the system maps from its own copy,
// whatever lies elsewhere) are not in the program's import table: the Windows form binds
// their functions on first use (platform/system_dll_win.h), each DLL loaded by name from
// the system folder alone (LoadLibraryExW with LOAD_LIBRARY_SEARCH_SYSTEM32, which keeps
// the manifest's choice of the common controls' version 6), or, without that flag, by its
// full path in the system folder (GetSystemDirectoryW). The first step loads each of them
// so: a module loaded under a name serves every later load of that name, also the loads by
// name of other system DLLs (MSXML's, the shell's), whose own search may begin in the
// program's folder. The program's static constructors and TLS callbacks call none of them.
//
// Here (Linux) nothing to do: libraries are found by the dynamic linker's own paths.
#pragma once

namespace halvex {

void RestrictDllSearch();

}  // namespace halvex
