#include "platform/mapped_file.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "platform/path.h"

namespace halvex {
namespace {

// The window a thread is reading, and where to go when one of its pages has gone.
struct Guard {
    sigjmp_buf resume;
    const unsigned char* volatile begin = nullptr;
    volatile std::size_t length = 0;
};

thread_local Guard* t_guard = nullptr;
struct sigaction g_previousBusHandler;
std::once_flag g_busHandlerInstalled;

// A page of a mapped file that no longer exists raises SIGBUS where it is touched. In a
// guarded window the reader gives up; any other bus error goes on as without this handler.
void OnBusError(int signal, siginfo_t* info, void* context) {
    Guard* guard = t_guard;
    const auto* address = static_cast<const unsigned char*>(info->si_addr);
    if (guard != nullptr && guard->begin != nullptr && address >= guard->begin &&
        address < guard->begin + guard->length)
        siglongjmp(guard->resume, 1);
    if (g_previousBusHandler.sa_flags & SA_SIGINFO) {
        if (g_previousBusHandler.sa_sigaction != nullptr) g_previousBusHandler.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousBusHandler.sa_handler != SIG_DFL && g_previousBusHandler.sa_handler != SIG_IGN) {
        g_previousBusHandler.sa_handler(signal);
        return;
    }
    // The default action: it ends the process once this handler returns (a fault comes
    // again at the same instruction, a sent signal is pending).
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGBUS, &fallback, nullptr);
    raise(SIGBUS);
}

void InstallBusHandler() {
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previousBusHandler);
}

class Descriptor {
public:
    explicit Descriptor(int value) : value_(value) {}
    ~Descriptor() {
        if (value_ >= 0) close(value_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return value_; }

private:
    int value_;
};

// Maps and consumes the windows; kept apart from the function that may resume at the
// sigsetjmp, which then only reads the guard.
MappedRead ConsumeWindows(int descriptor, uint64_t offset, uint64_t length, std::size_t window,
                          const MappedBytesConsumer& consume, Guard& guard) {
    const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    bool first = true;
    while (length > 0) {
        // A mapping starts at a page edge; the bytes before `offset` are mapped, not read.
        const uint64_t start = offset / page * page;
        const std::size_t lead = static_cast<std::size_t>(offset - start);
        const std::size_t count = length < window ? static_cast<std::size_t>(length) : window;
        void* mapped = mmap(nullptr, lead + count, PROT_READ, MAP_SHARED, descriptor, static_cast<off_t>(start));
        if (mapped == MAP_FAILED) return first ? MappedRead::NotMappable : MappedRead::Failed;
        first = false;
        guard.begin = static_cast<const unsigned char*>(mapped);
        guard.length = lead + count;
        consume(static_cast<const unsigned char*>(mapped) + lead, count);
        guard.begin = nullptr;
        munmap(mapped, lead + count);
        offset += count;
        length -= count;
    }
    return MappedRead::Done;
}

}  // namespace

MappedRead ReadMapped(WStringView path, uint64_t offset, uint64_t length, std::size_t window,
                      const MappedBytesConsumer& consume) {
    const Descriptor file(open(ToPosixPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return MappedRead::Failed;
    if (offset > static_cast<uint64_t>(status.st_size) || length > static_cast<uint64_t>(status.st_size) - offset)
        return MappedRead::Failed;
    if (length == 0) return MappedRead::Done;
    if (window == 0) return MappedRead::NotMappable;

    std::call_once(g_busHandlerInstalled, InstallBusHandler);
    Guard guard;
    Guard* const outer = t_guard;
    t_guard = &guard;
    MappedRead result;
    // The signal mask is saved with the place: a jump from the handler leaves SIGBUS
    // blocked otherwise, and the next bus error would end the process.
    if (sigsetjmp(guard.resume, 1) == 0) {
        result = ConsumeWindows(file.get(), offset, length, window, consume, guard);
    } else {
        munmap(const_cast<unsigned char*>(guard.begin), guard.length);
        result = MappedRead::Failed;
    }
    t_guard = outer;
    return result;
}

}  // namespace halvex
