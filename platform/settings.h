// Settings of the POSIX layer, read from the environment. Each has a default that works
// for a plain user and for root; tests point every one of them into a temporary folder.
#pragma once

#include <optional>
#include <string>

namespace halvex::settings {

// The raw value of an environment setting, when set and not empty.
std::optional<std::string> Get(const char* name);

std::string DataHome();                 // $XDG_DATA_HOME, else ~/.local/share
std::string DriveCFolder();             // HALVEX_DRIVE_C
std::string MachineRegistryPath();      // HALVEX_MACHINE_REGISTRY
std::string UserRegistryPath();         // HALVEX_USER_REGISTRY
std::string TrustedKeysFolder();        // HALVEX_TRUSTED_KEYS
std::optional<std::string> CaFile();    // HALVEX_CA_FILE
std::string RuntimeFolder();            // $XDG_RUNTIME_DIR, else /tmp
// The makers' web pages that the link of a plug-in row opens.
std::string MediaPlayerMakerUrl();      // HALVEX_MAKER_URL_MEDIA_PLAYER
std::string DocumentReaderMakerUrl();   // HALVEX_MAKER_URL_DOCUMENT_READER

}  // namespace halvex::settings
