// SHFileOperationW (copy and delete) and DeleteFileW.
// On Linux through std::filesystem, on Windows through the shell call. Either way a
// delete is final (no recycle bin, no FOF_ALLOWUNDO), and no question is ever asked,
// as with FOF_NOCONFIRMATION | FOF_NOERRORUI.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace halvex {

inline constexpr uint32_t kFoCopy = 2;                   // FO_COPY
inline constexpr uint32_t kFoDelete = 3;                 // FO_DELETE
inline constexpr uint32_t kFofNoConfirmation = 0x10;     // FOF_NOCONFIRMATION
inline constexpr uint32_t kFofNoErrorUi = 0x400;         // FOF_NOERRORUI
inline constexpr int kFileOperationFailed = 0x402;       // any failure without a nearer number
inline constexpr int kDeSameFile = 0x71;                 // DE_SAMEFILE: source and destination are one
inline constexpr int kDeDestSubtree = 0x76;              // DE_DESTSUBTREE: destination inside the source

// One operation on one path (Windows paths):
// - kFoCopy: copies the file or folder `from` to `to`; into it when `to` is an existing
//   folder, else under that name. Missing folders of the destination are created and an
//   existing destination file is overwritten. A destination that is the source itself
//   or lies inside it (links resolved) is refused before anything is written.
// - kFoDelete: deletes the file or the folder `from` with everything below it; `to` is
//   not used.
// 0 on success; otherwise 2 (the source does not exist), 5 (no rights), kDeSameFile,
// kDeDestSubtree or kFileOperationFailed. `flags` is accepted for the record: the operation always runs
// as with kFofNoConfirmation | kFofNoErrorUi.
int SHFileOperationW(uint32_t func, WStringView from, WStringView to, uint32_t flags);

// Deletes one file (not a folder). False when there is no such file or it cannot be
// deleted.
bool DeleteFileW(WStringView windowsPath);

inline constexpr uint32_t kMovefileReplaceExisting = 0x1;  // MOVEFILE_REPLACE_EXISTING

// MoveFileExW of one file within a volume: renames `from` to `to` in one step. With
// kMovefileReplaceExisting an existing file `to` is replaced (never a folder). False
// when the move fails; both files are then as they were.
bool MoveFileExW(WStringView from, WStringView to, uint32_t flags);

}  // namespace halvex
