// Settings read from the environment. Each has a default that works for a plain user
// and for root; tests point every one of them into a temporary folder.
//
// On Windows the system itself holds what most of these stand in for (the drive, the
// registry, the trusted certificates, the runtime folder), so only the raw lookup, the
// wait for a setup program and the makers' web pages are settings there; the rest
// belong to the POSIX layer.
#pragma once

#include <optional>
#include <string>

namespace halvex::settings {

// The raw value of an environment setting (UTF-8), when set and not empty.
std::optional<std::string> Get(const char* name);

// How long the installer waits for a setup program it started, in seconds
// (HALVEX_SETUP_WAIT_SECONDS, default 1800: half an hour); 0 waits without end.
unsigned SetupProgramWaitSeconds();

// The makers' web pages that the link of a plug-in row opens.
std::string MediaPlayerMakerUrl();      // HALVEX_MAKER_URL_MEDIA_PLAYER
std::string DocumentReaderMakerUrl();   // HALVEX_MAKER_URL_DOCUMENT_READER

#ifndef _WIN32
std::string DataHome();                 // $XDG_DATA_HOME, else ~/.local/share
std::string DriveCFolder();             // HALVEX_DRIVE_C
std::string MachineRegistryPath();      // HALVEX_MACHINE_REGISTRY
std::string UserRegistryPath();         // HALVEX_USER_REGISTRY
std::string TrustedKeysFolder();        // HALVEX_TRUSTED_KEYS
std::optional<std::string> CaFile();    // HALVEX_CA_FILE
std::string RuntimeFolder();            // $XDG_RUNTIME_DIR, else /tmp
#endif

}  // namespace halvex::settings
