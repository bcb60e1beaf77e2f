/*
 * Injects storage faults under SQLite by registering a pass-through VFS as the default, so it
 * wraps whatever VFS was the default before. Every file SQLite opens through the layer gets the
 * forwarding method table below. The write, truncate, open and sleep paths read process-wide
 * atomic switches that the StoreFaults methods set. Those switches are shared by all StoreFaults
 * objects, so clearing or destroying any one of them resets every switch. Connections opened
 * before the first StoreFaults exists keep the VFS they had.
 */
#include "support/StoreFaults.h"

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

using Kill = TestSupport::StoreFaults::Kill;

// Nonzero result code that every write and truncate returns instead of reaching the file.
std::atomic<int> failure{0};
// Nonzero result code returned only by writes to write-ahead log files.
std::atomic<int> logFailure{0};
// While true, busy waits return at once.
std::atomic<bool> hurried{false};
// The Kill value as an int; -1 means no kill is armed.
std::atomic<int> killMoment{-1};
// Main database opens counted since the last killAt().
std::atomic<int> mainOpens{0};
// The VFS that was the default at install time; every call is forwarded to it. Also serves as the
// installed-once mark.
sqlite3_vfs* real = nullptr;

// A file of the layer: its methods and kind, then the real VFS's file right behind it.
struct LayerFile
{
    sqlite3_file base;
    bool log;
    // The real VFS's file lives right behind this struct, in the space that szOsFile reserves.
    sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

bool killsAt(Kill moment)
{
    return killMoment.load() == int(moment);
}

sqlite3_file* inner(sqlite3_file* file)
{
    return reinterpret_cast<LayerFile*>(file)->inner();
}

int layerClose(sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); }
int layerRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return inner(f)->pMethods->xRead(inner(f), buffer, amount, offset);
}
// The kill check comes before either failure code, so an armed kill happens even when writes are
// set to fail.
int layerWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    const bool log = reinterpret_cast<LayerFile*>(f)->log;
    if (log && killsAt(Kill::AtFirstLogWrite))
        std::raise(SIGKILL);
    // The general failure applies to every file, including logs.
    if (const int code = failure.load())
        return code;
    if (const int code = logFailure.load(); log && code)
        return code;
    return inner(f)->pMethods->xWrite(inner(f), buffer, amount, offset);
}
// Truncation fails with the general code only; log-only failures leave truncation alone.
int layerTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (const int code = failure.load())
        return code;
    return inner(f)->pMethods->xTruncate(inner(f), size);
}
int layerSync(sqlite3_file* f, int flags) { return inner(f)->pMethods->xSync(inner(f), flags); }
int layerFileSize(sqlite3_file* f, sqlite3_int64* size) { return inner(f)->pMethods->xFileSize(inner(f), size); }
int layerLock(sqlite3_file* f, int level) { return inner(f)->pMethods->xLock(inner(f), level); }
int layerUnlock(sqlite3_file* f, int level) { return inner(f)->pMethods->xUnlock(inner(f), level); }
int layerCheckReservedLock(sqlite3_file* f, int* out)
{
    return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
}
int layerFileControl(sqlite3_file* f, int op, void* arg)
{
    return inner(f)->pMethods->xFileControl(inner(f), op, arg);
}
int layerSectorSize(sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
int layerDeviceCharacteristics(sqlite3_file* f)
{
    return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
}
int layerShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return inner(f)->pMethods->xShmMap(inner(f), page, size, extend, out);
}
int layerShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
}
void layerShmBarrier(sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); }
int layerShmUnmap(sqlite3_file* f, int deleteFlag) { return inner(f)->pMethods->xShmUnmap(inner(f), deleteFlag); }
int layerFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return inner(f)->pMethods->xFetch(inner(f), offset, amount, out);
}
int layerUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page)
{
    return inner(f)->pMethods->xUnfetch(inner(f), offset, page);
}

// Version 3 of the method table includes the shared-memory and memory-map calls, so WAL mode and
// mmap work through the layer.
const sqlite3_io_methods layerMethods = {
    3,
    layerClose,
    layerRead,
    layerWrite,
    layerTruncate,
    layerSync,
    layerFileSize,
    layerLock,
    layerUnlock,
    layerCheckReservedLock,
    layerFileControl,
    layerSectorSize,
    layerDeviceCharacteristics,
    layerShmMap,
    layerShmLock,
    layerShmBarrier,
    layerShmUnmap,
    layerFetch,
    layerUnfetch,
};

int layerOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    // Only opens with the main-database flag are counted, and the kill fires only on the exact
    // second one. For example, the first open makes the count 1 and does nothing; the second makes
    // it 2 and kills.
    if ((flags & SQLITE_OPEN_MAIN_DB) && ++mainOpens == 2 && killsAt(Kill::AtSecondOpen))
        std::raise(SIGKILL);
    auto* layer = reinterpret_cast<LayerFile*>(file);
    // SQLite calls xClose only when pMethods is non-null, so the layer's methods stay null unless
    // the real open succeeded and gave the inner file methods.
    layer->base.pMethods = nullptr;
    // SQLITE_OPEN_WAL marks the write-ahead log, which is what the log-only failure and the
    // first-log-write kill look at.
    layer->log = (flags & SQLITE_OPEN_WAL) != 0;
    const int rc = real->xOpen(real, name, layer->inner(), flags, outFlags);
    if (rc == SQLITE_OK && layer->inner()->pMethods)
        layer->base.pMethods = &layerMethods;
    return rc;
}

int layerDelete(sqlite3_vfs*, const char* name, int syncDir) { return real->xDelete(real, name, syncDir); }
int layerAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return real->xAccess(real, name, flags, out); }
int layerFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return real->xFullPathname(real, name, size, out);
}
void* layerDlOpen(sqlite3_vfs*, const char* name) { return real->xDlOpen(real, name); }
void layerDlError(sqlite3_vfs*, int size, char* out) { real->xDlError(real, size, out); }
void (*layerDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return real->xDlSym(real, handle, symbol);
}
void layerDlClose(sqlite3_vfs*, void* handle) { real->xDlClose(real, handle); }
int layerRandomness(sqlite3_vfs*, int size, char* out) { return real->xRandomness(real, size, out); }
int layerSleep(sqlite3_vfs*, int micros)
{
    if (hurried.load())
        return micros; // as if slept: SQLite counts its busy waits by what it asked for
    return real->xSleep(real, micros);
}
int layerCurrentTime(sqlite3_vfs*, double* out) { return real->xCurrentTime(real, out); }
int layerGetLastError(sqlite3_vfs*, int size, char* out) { return real->xGetLastError(real, size, out); }
int layerCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return real->xCurrentTimeInt64(real, out); }

void install()
{
    // Static, because SQLite keeps the registered pointer for the rest of the process.
    static sqlite3_vfs layer;
    if (real)
        return;
    real = sqlite3_vfs_find(nullptr);
    layer = sqlite3_vfs{};
    layer.iVersion = 2;
    // SQLite allocates szOsFile bytes per open file, so this makes room for the layer's header
    // plus the real file behind it.
    layer.szOsFile = int(sizeof(LayerFile)) + real->szOsFile;
    layer.mxPathname = real->mxPathname;
    layer.zName = "bramlow-store-faults";
    layer.xOpen = layerOpen;
    layer.xDelete = layerDelete;
    layer.xAccess = layerAccess;
    layer.xFullPathname = layerFullPathname;
    layer.xDlOpen = layerDlOpen;
    layer.xDlError = layerDlError;
    layer.xDlSym = layerDlSym;
    layer.xDlClose = layerDlClose;
    layer.xRandomness = layerRandomness;
    layer.xSleep = layerSleep;
    layer.xCurrentTime = layerCurrentTime;
    layer.xGetLastError = layerGetLastError;
    layer.xCurrentTimeInt64 = layerCurrentTimeInt64;
    // The second argument makes the layer the default VFS for connections opened afterwards.
    sqlite3_vfs_register(&layer, 1);
}

} // namespace

namespace TestSupport {

StoreFaults::StoreFaults()
{
    install();
}

StoreFaults::~StoreFaults()
{
    // Clears every switch, including those set through other StoreFaults objects.
    clear();
}

void StoreFaults::failWith(int resultCode)
{
    failure.store(resultCode);
}

void StoreFaults::failLogWritesWith(int resultCode)
{
    logFailure.store(resultCode);
}

void StoreFaults::killAt(Kill moment)
{
    // The count restarts here, so "second open" means the second open after this call.
    mainOpens.store(0);
    killMoment.store(int(moment));
}

void StoreFaults::hurryBusyWaits()
{
    hurried.store(true);
}

void StoreFaults::clear()
{
    failure.store(0);
    logFailure.store(0);
    hurried.store(false);
    killMoment.store(-1);
}

} // namespace TestSupport
