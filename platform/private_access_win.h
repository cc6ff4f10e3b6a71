// The Windows form's rule on who may change a file or folder (platform/code_file.h), on
// security descriptors, and the access list the program gives the folders it makes its
// own (platform/directory.h).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace halvex {

// The SID of the user the process runs as; empty when it cannot be read.
std::vector<unsigned char> CurrentUserSid();

// True when the descriptor's owner and every entry of its access list that grants a
// right to change, replace or delete (or to change the list or the owner) name only the
// trusted holders: `user`, the local system, the administrators, the system's installer
// service. False without an owner or an access list (a missing list allows everything).
bool IsPrivateDescriptor(PSECURITY_DESCRIPTOR descriptor, const std::vector<unsigned char>& user);

// The access list of a private folder, in the security descriptor language, for the
// user with the SID string `userSid` ("S-1-5-21-..."): protected (the parent's entries
// do not apply, such as the drive root's "Authenticated Users: Modify"); the user, the
// local system and the administrators have full control, the users read and run; each
// entry is inherited by the folder's files and folders.
std::wstring PrivateFolderSddl(const std::wstring& userSid);

}  // namespace halvex
