// The engine's inner operations under Google Benchmark, each beside its peer where it
// has one:
//
//   halvex-bench-engine [benchmark flags] --crc-file=FILE
//       CRC_Ex::FileCrc of FILE (read from the page cache); FileCrc taking turns with a
//       plain read loop over the same file with the same readers (the limit for reading),
//       each timed, and their ratio; zlib's crc32() over the same bytes in memory
//   halvex-bench-engine [benchmark flags] --crc-file=FILE --crc-candidates
//       as well: the ways FileCrc could read and fold the file, each with the same two
//       readers, as crc/candidate/READ+CRC (read: into a buffer of FileCrc's block, or
//       mapped in FileCrc's windows; CRC: libdeflate, ISA-L or the wide fold, or "touch":
//       no CRC, every cache line read, the bound for that way of reading)
//   halvex-bench-engine [benchmark flags] --work=DIR --manifest=NAME,ROOT,APPDIR ...
//       CUpdateEngine::ParseManifest of the offline package folder ROOT, whose tasks are
//       all installed and current in APPDIR (FileNeedsUpdate for every task), as the
//       benchmark manifest/NAME; one per --manifest
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <isa-l.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/crc32.h"
#include "engine/crc_ex.h"
#include "engine/crc_fold.h"
#include "engine/update_engine.h"
#include "platform/mapped_file.h"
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
    bool crcCandidates = false;
};

// FileCrc's reading: files of 16 MiB and more in two halves at once, one reader each, the
// second half starting on a block edge; smaller files by one reader.
constexpr std::size_t kBlock = 1 << 17;
constexpr std::size_t kSplitSize = 16 << 20;
constexpr std::size_t kWindow = 4 << 20;

// Runs `range(offset, length, crc)` over the file's parts, one thread each; true with
// the CRC of the whole when every part was read.
template <typename Range>
bool InParts(uint64_t size, const Range& range, uint32_t& crc) {
    const uint64_t half = size >= kSplitSize ? size / 2 / kBlock * kBlock : size;
    uint32_t secondCrc = 0;
    bool secondOk = true;
    std::thread second;
    if (half < size) second = std::thread([&] { secondOk = range(half, size - half, secondCrc); });
    const bool firstOk = range(0, half, crc);
    if (second.joinable()) second.join();
    if (half < size) crc = halvex::Crc32Combine(crc, secondCrc, size - half);
    return firstOk && secondOk;
}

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

using BufferCrc = uint32_t (*)(uint32_t crc, const unsigned char* bytes, std::size_t length);

uint32_t NoCrc(uint32_t crc, const unsigned char*, std::size_t) { return crc; }
// No CRC, but one word of every cache line read: the bound for any CRC that reads the
// bytes this way (its result is no CRC and is not compared).
uint32_t TouchLines(uint32_t crc, const unsigned char* bytes, std::size_t length) {
    uint64_t sum = crc;
    for (std::size_t at = 0; at + 8 <= length; at += 64) {
        uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        sum ^= word;
    }
    return static_cast<uint32_t>(sum);
}
uint32_t LibdeflateCrc(uint32_t crc, const unsigned char* bytes, std::size_t length) {
    return libdeflate_crc32(crc, bytes, length);
}
#ifndef _WIN32
uint32_t IsalCrc(uint32_t crc, const unsigned char* bytes, std::size_t length) {
    return crc32_gzip_refl(crc, bytes, length);
}
#endif
uint32_t FoldCrc(uint32_t crc, const unsigned char* bytes, std::size_t length) {
    return halvex::WideFoldCrc32(crc, bytes, length);
}

// Reads `length` bytes from `offset` into a block at a time, each block through `sum`.
#ifdef _WIN32
// The Windows form has no pread: an unbuffered stream, whose reads go straight to ReadFile.
bool ReadRange(const std::string& path, uint64_t offset, uint64_t length, BufferCrc sum, uint32_t& crc) {
    std::ifstream in;
    in.rdbuf()->pubsetbuf(nullptr, 0);
    in.open(path, std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(offset))) return false;
    std::vector<unsigned char> block(kBlock);
    crc = 0;
    while (length > 0) {
        in.read(reinterpret_cast<char*>(block.data()),
                static_cast<std::streamsize>(length < block.size() ? length : block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) return false;
        crc = sum(crc, block.data(), got);
        length -= got;
    }
    return true;
}
#else
bool ReadRange(const std::string& path, uint64_t offset, uint64_t length, BufferCrc sum, uint32_t& crc) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    std::vector<unsigned char> block(kBlock);
    crc = 0;
    bool ok = true;
    while (ok && length > 0) {
        const ssize_t got = pread(file, block.data(), length < block.size() ? length : block.size(),
                                  static_cast<off_t>(offset));
        ok = got > 0;
        if (!ok) break;
        crc = sum(crc, block.data(), static_cast<std::size_t>(got));
        offset += static_cast<uint64_t>(got);
        length -= static_cast<uint64_t>(got);
    }
    close(file);
    return ok;
}
#endif

bool MappedRange(const WString& path, uint64_t offset, uint64_t length, BufferCrc sum, uint32_t& crc) {
    uint32_t value = 0;
    const auto read = halvex::ReadMapped(path, offset, length, kWindow,
                                         [&](const unsigned char* bytes, std::size_t count) {
                                             value = sum(value, bytes, count);
                                         });
    crc = value;
    return read == halvex::MappedRead::Done;
}

// The limit for FileCrc: the same file read into a buffer by the same readers, without
// the CRC (a plain read loop, blocks of 128 KiB as cat and cp read).
bool ReadLoop(const std::string& path, std::size_t size) {
    uint32_t crc = 0;
    return InParts(size, [&](uint64_t offset, uint64_t length, uint32_t& part) {
        return ReadRange(path, offset, length, NoCrc, part);
    }, crc);
}

// FileCrc and the read loop taking turns, each timed on its own: within one repetition
// both see the same load, so their ratio holds on a busy machine.
void FileCrcAgainstReadLoop(benchmark::State& state, const std::string& path, uint32_t expected, std::size_t size) {
    const halvex::CRC_Ex crc;
    const WString file = halvex::Utf8ToUtf16(path);
    double oursSeconds = 0;
    double readSeconds = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours = (turn == 0) == oursFirst;
            const auto start = std::chrono::steady_clock::now();
            const bool ok = ours ? crc.FileCrc(file) == expected : ReadLoop(path, size);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            (ours ? oursSeconds : readSeconds) += took.count();
            if (!ok) {
                state.SkipWithError(ours ? "FileCrc differs from zlib's crc32" : "the file could not be read");
                return;
            }
        }
        oursFirst = !oursFirst;
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(size);
    state.counters["ours_bytes_per_second"] = bytes / oursSeconds;
    state.counters["read_bytes_per_second"] = bytes / readSeconds;
    state.counters["ratio"] = readSeconds / oursSeconds;
    state.counters["readers"] = size >= kSplitSize ? 2 : 1;
}

// One way FileCrc could go, with its readers: read or mapped, and which CRC.
void Candidate(benchmark::State& state, const std::string& path, bool mapped, BufferCrc sum, uint32_t expected,
               std::size_t size) {
    const WString file = halvex::Utf8ToUtf16(path);
    for (auto _ : state) {
        uint32_t crc = 0;
        const bool ok = InParts(size, [&](uint64_t offset, uint64_t length, uint32_t& part) {
            return mapped ? MappedRange(file, offset, length, sum, part) : ReadRange(path, offset, length, sum, part);
        }, crc);
        if (!ok || (sum != TouchLines && crc != expected)) {
            state.SkipWithError("the candidate's CRC differs from zlib's crc32");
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
        if (std::strcmp(argv[i], "--crc-candidates") == 0) {
            options.crcCandidates = true;
            continue;
        }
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
        benchmark::RegisterBenchmark("crc/versus-read", FileCrcAgainstReadLoop, options.crcFile, expected, bytes.size())
            ->UseRealTime();
        benchmark::RegisterBenchmark("crc/peer", ZlibCrc32, std::cref(bytes))->UseRealTime();
        if (options.crcCandidates) {
            const struct {
                const char* name;
                bool mapped;
                BufferCrc sum;
            } candidates[] = {
                {"read+libdeflate", false, LibdeflateCrc}, {"read+fold", false, FoldCrc},
                {"mapped+libdeflate", true, LibdeflateCrc}, {"mapped+fold", true, FoldCrc},
                {"mapped+touch", true, TouchLines}, {"read+touch", false, TouchLines},
#ifndef _WIN32
                {"read+isal", false, IsalCrc},            {"mapped+isal", true, IsalCrc},
#endif
            };
            for (const auto& c : candidates) {
                if (c.sum == FoldCrc && !halvex::WideFoldSupported()) continue;
                benchmark::RegisterBenchmark((std::string("crc/candidate/") + c.name).c_str(), Candidate,
                                             options.crcFile, c.mapped, c.sum, expected, bytes.size())
                    ->UseRealTime();
            }
        }
    }
    for (const Manifest& manifest : options.manifests)
        benchmark::RegisterBenchmark(("manifest/" + manifest.name).c_str(), ParseManifest, manifest, options.work)
            ->UseRealTime();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
