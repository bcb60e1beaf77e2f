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
    StoreFaults();
    ~StoreFaults();
    StoreFaults(const StoreFaults&) = delete;
    StoreFaults& operator=(const StoreFaults&) = delete;

    void failWith(int resultCode);
    void hurryBusyWaits();
    void clear();
};

} // namespace TestSupport
