// halvex-e2e-seed: writes the installer's registry records the way an earlier install left
// them, so that an end-to-end test can start from a machine with a known state.
//
//   halvex-e2e-seed setup_path PATH       the install root ("setup_path")
//   halvex-e2e-seed version KEY VERSION   the recorded version of plug-in KEY
//
// The records go through the installer's own registry object, under the root it picks.
#include <cstdio>
#include <cstring>

#include "config/registry_records.h"
#include "platform/text.h"

int main(int argc, char** argv) {
    using namespace halvex;
    const bool setupPath = argc == 3 && std::strcmp(argv[1], "setup_path") == 0;
    const bool version = argc == 4 && std::strcmp(argv[1], "version") == 0;
    if (!setupPath && !version) {
        std::fputs("usage: halvex-e2e-seed setup_path PATH | version KEY VERSION\n", stderr);
        return 2;
    }
    CRegistry* registry = CRegistry::Instance();
    bool ok = registry != nullptr && registry->CreateKey();
    if (ok && setupPath) ok = registry->WriteSetupPath(Utf8ToUtf16(argv[2]));
    if (ok && version) ok = registry->WriteVersion(Utf8ToUtf16(argv[2]), Utf8ToUtf16(argv[3]));
    CRegistry::Destroy();
    if (!ok) std::fputs("halvex-e2e-seed: the registry record could not be written\n", stderr);
    return ok ? 0 : 1;
}
