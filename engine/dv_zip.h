// The ".acm" archive: a ZIP archive that holds exactly one file, under the file's own
// name (8-bit text in code page 936).
#pragma once

#include "platform/text.h"

namespace halvex {

class CCDVZip {
public:
    // Unpacks the archive's single entry, the one named like the last component of
    // `outputPath`, to `outputPath`.
    virtual bool Unzip(WStringView archivePath, WStringView outputPath) = 0;
    // Packs one file into a new archive (an old one is replaced), under the entry name
    // = the source's last path component.
    virtual bool Zip(WStringView archivePath, WStringView sourcePath) = 0;
    virtual ~CCDVZip() = default;
};

class CDVZipImp : public CCDVZip {
public:
    // False when the archive cannot be opened, does not hold exactly one entry, or the
    // entry cannot be extracted and read back under the wanted name (case included).
    bool Unzip(WStringView archivePath, WStringView outputPath) override;
    bool Zip(WStringView archivePath, WStringView sourcePath) override;
};

// A new archive object, or null when memory is short.
CCDVZip* CreateZipObject();
// Frees an archive object; null is allowed.
void ReleaseZipObject(CCDVZip* zip);

}  // namespace halvex
