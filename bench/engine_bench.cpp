// The engine's inner operations under Google Benchmark, each beside its peer where it
// has one:
//
//   halvex-bench-engine [benchmark flags] --crc-file=FILE
//       CRC_Ex::FileCrc of FILE (read from the page cache); a plain read loop over the
//       same file with the same readers (the limit for reading); zlib's crc32() over the
//       same bytes in memory
//   halvex-bench-engine [benchmark flags] --work=DIR --manifest=NAME,ROOT,APPDIR ...
//       CUpdateEngine::ParseManifest of the offline package folder ROOT, whose tasks are
//       all installed and current in APPDIR (FileNeedsUpdate for every task), as the
//       benchmark manifest/NAME; one per --manifest
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/crc_ex.h"
#include "engine/update_engine.h"
#include "platform/text.h"

namespace {

using halvex::WString;

struct Manifest {
    std::string name;
    std::string root;
    std::string appDir;
};

struct Options {
    std::string crcFile;
    std::string work;
    std::vector<Manifest> manifests;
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

// Reads `length` bytes from `offset` in blocks and does nothing with them.
bool ReadRange(const std::string& path, uint64_t offset, uint64_t length) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::vector<char> block(1 << 17);  // FileCrc's block
    bool ok = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
    while (ok && length > 0) {
        const std::size_t got = std::fread(block.data(), 1, length < block.size() ? length : block.size(), file);
        ok = got > 0;
        length -= got;
    }
    std::fclose(file);
    return ok;
}

// The limit for FileCrc: the same file read the way FileCrc reads it (files of 16 MiB and
// more in two halves at once, one reader each), without the CRC.
void ReadLoop(benchmark::State& state, const std::string& path, std::size_t size) {
    const uint64_t half = size >= (16u << 20) ? size / 2 / (1 << 17) * (1 << 17) : size;
    for (auto _ : state) {
        bool secondOk = true;
        std::thread second;
        if (half < size) second = std::thread([&] { secondOk = ReadRange(path, half, size - half); });
        const bool firstOk = ReadRange(path, 0, half);
        if (second.joinable()) second.join();
        if (!firstOk || !secondOk) {
            state.SkipWithError("the file could not be read");
            break;
        }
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

void ParseManifest(benchmark::State& state, const Manifest& manifest, const std::string& workDir) {
    const WString root = halvex::Utf8ToUtf16(manifest.root);
    const WString appDir = halvex::Utf8ToUtf16(manifest.appDir);
    const WString work = halvex::Utf8ToUtf16(workDir);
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
    state.counters["tasks"] = static_cast<double>(state.iterations() > 0 ? tasks / state.iterations() : 0);
}

// NAME,ROOT,APPDIR
bool TakeManifest(const std::string& value, std::vector<Manifest>& manifests) {
    const std::size_t first = value.find(',');
    const std::size_t second = first == std::string::npos ? first : value.find(',', first + 1);
    if (second == std::string::npos) return false;
    manifests.push_back({value.substr(0, first), value.substr(first + 1, second - first - 1), value.substr(second + 1)});
    return true;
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
        std::string manifest;
        if (TakeValue(argv[i], "--manifest=", manifest) && TakeManifest(manifest, options.manifests)) continue;
        if (!TakeValue(argv[i], "--crc-file=", options.crcFile) && !TakeValue(argv[i], "--work=", options.work)) {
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
        benchmark::RegisterBenchmark("crc/read", ReadLoop, options.crcFile, bytes.size())->UseRealTime();
        benchmark::RegisterBenchmark("crc/peer", ZlibCrc32, std::cref(bytes))->UseRealTime();
    }
    for (const Manifest& manifest : options.manifests)
        benchmark::RegisterBenchmark(("manifest/" + manifest.name).c_str(), ParseManifest, manifest, options.work)
            ->UseRealTime();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
