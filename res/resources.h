// The program's resources, embedded at build time: the dialog templates of
// halvexupdate.rc and the bitmap and icon files it names.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/gui/resource_script.h"

namespace halvex {

// The bytes of a BITMAP (a whole .bmp file, "BM" header included) or ICON (a whole .ico
// file) resource by number; empty when the script names no such resource.
std::span<const uint8_t> FindResourceData(ResourceKind kind, int id);

// A dialog template by number; nullptr when there is none. The script is parsed on the
// first call (from any thread) and kept for the life of the process.
const DialogTemplate* FindEmbeddedDialogTemplate(int id);

// The whole parsed script, with the parse result (ok, error).
const ResourceScriptResult& EmbeddedResourceScript();

// An embedded file by its name in res/ ("halvexupdate.rc", "close.bmp", ...); empty
// when there is none.
std::span<const uint8_t> FindEmbeddedFile(std::string_view name);

}  // namespace halvex
