#pragma once

namespace TestSupport {

// Makes SQLite's writes fail, as a full disk or a failing device would. Creating the first one
// installs a pass-through file layer under every connection opened afterwards (open the stores
// of a test after it); failWith() then makes every write to a store file, its journal or its
// write-ahead log fail with the given SQLite result code, until clear() or the object's end.
// hurryBusyWaits() makes a connection that waits for a lock that another holds give up at once,
// as if its busy timeout had passed, until clear() or the object's end.
class StoreFaults
{
public:
    // Moments at which killAt() stops the process.
    enum class Kill {
        AtFirstLogWrite, // the first write to a write-ahead log: a new store file holds its first page only
        AtSecondOpen,    // a second connection opens a store file: the first has made the store
    };

    StoreFaults();
    ~StoreFaults();
    StoreFaults(const StoreFaults&) = delete;
    StoreFaults& operator=(const StoreFaults&) = delete;

    void failWith(int resultCode);
    // Makes only the writes to write-ahead logs fail, as a disk that fills up once a new store
    // file has its first page.
    void failLogWritesWith(int resultCode);
    // Kills the process with SIGKILL at that moment, as the user or the system may stop a start.
    // Counts the opens from this call on.
    void killAt(Kill moment);
    void hurryBusyWaits();
    void clear();
};

} // namespace TestSupport
