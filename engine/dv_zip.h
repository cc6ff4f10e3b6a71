// The ".acm" archive: a ZIP archive that holds exactly one file, under the file's own
// name (UTF-8 when the entry says so, code page 936 otherwise).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"

namespace halvex {

class CCDVZip {
public:
    // Unpacks the archive's single entry, the one named like the last component of
    // `outputPath`, to `outputPath`, reached from `root` through folders opened without
    // following a link (see FileBeneath; empty: the output's own folder, taken as it is).
    // With `maxBytes` > 0 the unpacking stops and fails once the output would pass that
    // many bytes. When it fails, `failure` (if given) says why in one line for the run
    // log, with the method, sizes, CRC-32 and name of the entry once its header was read.
    virtual bool Unzip(WStringView archivePath, WStringView outputPath, uint64_t maxBytes = 0,
                       WStringView root = {}, WString* failure = nullptr) = 0;
    // Packs one file into a new archive (an old one is replaced), under the entry name
    // = the source's last path component.
    virtual bool Zip(WStringView archivePath, WStringView sourcePath) = 0;
    virtual ~CCDVZip() = default;
};

class CDVZipImp : public CCDVZip {
public:
    // False when the archive cannot be opened, does not hold exactly one entry, the entry
    // does not carry the wanted name (case included), is encrypted, uses a method other
    // than stored or deflate, or its unpacked bytes differ from its recorded size or
    // CRC-32, and when the output passes `maxBytes`. A failed unpack leaves no output.
    bool Unzip(WStringView archivePath, WStringView outputPath, uint64_t maxBytes = 0,
               WStringView root = {}, WString* failure = nullptr) override;
    bool Zip(WStringView archivePath, WStringView sourcePath) override;

private:
    bool Unpack(WStringView archivePath, WStringView outputPath, uint64_t maxBytes, WStringView root,
                std::string& why);

    // The blocks of every unpack of this object (a plug-in's files are unpacked by one),
    // made at its first unpack.
    std::vector<unsigned char> input_;
    std::vector<unsigned char> output_;
};

// A new archive object, or null when memory is short.
CCDVZip* CreateZipObject();
// Frees an archive object; null is allowed.
void ReleaseZipObject(CCDVZip* zip);

}  // namespace halvex
