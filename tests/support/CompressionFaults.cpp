/*
 * Stands in for zstd's ZSTD_compress2 and forwards each call to the next definition in the
 * loader's search order unless a CompressionFaults object is armed and the input starts with its
 * prefix; then it returns zstd's memory-allocation error and counts it. The constructor arms the
 * prefix and resets the count, the destructor disarms it, and failures() reads the count. The
 * mutex guards the prefix and the flag, while the counter is atomic.
 */
#include "support/CompressionFaults.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

std::mutex mutex;
QByteArray failingPrefix; // mutex; empty: nothing fails
bool failing = false;     // mutex
std::atomic<int> failed{0};

bool failsFor(const void* src, size_t size)
{
    std::lock_guard lock(mutex);
    // A source shorter than the prefix never fails.
    return failing && size >= size_t(failingPrefix.size())
        && std::memcmp(src, failingPrefix.constData(), size_t(failingPrefix.size())) == 0;
}

} // namespace

extern "C" size_t ZSTD_compress2(ZSTD_CCtx* context, void* dst, size_t dstCapacity, const void* src, size_t srcSize)
{
    using Compress = size_t (*)(ZSTD_CCtx*, void*, size_t, const void*, size_t);
    // Looked up once, on the first call, skipping this definition so the call below reaches the
    // library's function.
    static const auto real = reinterpret_cast<Compress>(dlsym(RTLD_NEXT, "ZSTD_compress2"));
    if (failsFor(src, srcSize)) {
        ++failed;
        // zstd returns errors as the negated error code cast to size_t, so ZSTD_isError reports
        // this result as memory_allocation.
        return size_t(-ptrdiff_t(ZSTD_error_memory_allocation));
    }
    return real(context, dst, dstCapacity, src, srcSize);
}

namespace TestSupport {

CompressionFaults::CompressionFaults(const QByteArray& prefix)
{
    std::lock_guard lock(mutex);
    failingPrefix = prefix;
    failing = true;
    // The count restarts with each new object.
    failed = 0;
}

CompressionFaults::~CompressionFaults()
{
    std::lock_guard lock(mutex);
    failing = false;
}

int CompressionFaults::failures() const
{
    return failed.load();
}

} // namespace TestSupport
