// The engine's inner operations under Google Benchmark, each beside its peer where it
// has one:
//
//   halvex-bench-engine [benchmark flags] --crc-file=FILE
//       CRC_Ex::FileCrc of FILE (read from the page cache) and zlib's crc32() over the
//       same bytes in memory
//   halvex-bench-engine [benchmark flags] --manifest-root=DIR --app-dir=DIR --work=DIR
//       CUpdateEngine::ParseManifest of the offline package folder DIR, whose tasks are
//       all installed and current in the app folder (FileNeedsUpdate for every task)
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/crc_ex.h"
#include "engine/update_engine.h"
#include "platform/text.h"

namespace {

using halvex::WString;

struct Options {
    std::string crcFile;
    std::string manifestRoot;
    std::string appDir;
    std::string work;
};

std::vector<unsigned char> ReadWhole(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    unsigned char block[1 << 16];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
    return bytes;
}

void FileCrc(benchmark::State& state, const std::string& path, uint32_t expected, std::size_t size) {
    const halvex::CRC_Ex crc;
    const WString file = halvex::Utf8ToUtf16(path);
    for (auto _ : state) {
        const uint32_t value = crc.FileCrc(file);
        if (value != expected) {
            state.SkipWithError("FileCrc differs from zlib's crc32");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void ZlibCrc32(benchmark::State& state, const std::vector<unsigned char>& bytes) {
    for (auto _ : state) {
        // crc32() takes at most 4 GiB per call; the data here is far smaller.
        const uLong value = crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()));
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void ParseManifest(benchmark::State& state, const Options& options) {
    const WString root = halvex::Utf8ToUtf16(options.manifestRoot);
    const WString appDir = halvex::Utf8ToUtf16(options.appDir);
    const WString work = halvex::Utf8ToUtf16(options.work);
    int64_t tasks = 0;
    for (auto _ : state) {
        halvex::CUpdateEngine engine;
        engine.Setup(true, root, appDir, work, u"");
        if (!engine.ParseManifest() || engine.allList.count == 0) {
            state.SkipWithError("the manifest was not parsed");
            break;
        }
        if (engine.downloadList.count != 0) {
            state.SkipWithError("a task needs an update although its file is current");
            break;
        }
        tasks += engine.allList.count;
    }
    state.counters["tasks_per_second"] = benchmark::Counter(static_cast<double>(tasks), benchmark::Counter::kIsRate);
}

bool TakeValue(const char* arg, const char* name, std::string& value) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0) return false;
    value = arg + length;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (!TakeValue(argv[i], "--crc-file=", options.crcFile) &&
            !TakeValue(argv[i], "--manifest-root=", options.manifestRoot) &&
            !TakeValue(argv[i], "--app-dir=", options.appDir) && !TakeValue(argv[i], "--work=", options.work)) {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }

    // Both CRC benchmarks read the same bytes; the file stays in the page cache because
    // it was just read whole.
    static std::vector<unsigned char> bytes;
    if (!options.crcFile.empty()) {
        bytes = ReadWhole(options.crcFile);
        if (bytes.empty()) {
            std::fprintf(stderr, "cannot read %s\n", options.crcFile.c_str());
            return 1;
        }
        const auto expected = static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
        benchmark::RegisterBenchmark("crc/ours", FileCrc, options.crcFile, expected, bytes.size())->UseRealTime();
        benchmark::RegisterBenchmark("crc/peer", ZlibCrc32, std::cref(bytes))->UseRealTime();
    }
    if (!options.manifestRoot.empty())
        benchmark::RegisterBenchmark("manifest/ours", ParseManifest, options)->UseRealTime();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
