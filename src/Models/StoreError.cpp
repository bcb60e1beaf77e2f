/*
 * Sorts a failure by its primary result code, the low byte of the extended code, so
 * SQLITE_IOERR_READ counts as SQLITE_IOERR.
 */
#include "Models/StoreError.h"

#include <sqlite3.h>

bool StoreError::isStoreFault() const
{
    switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return true;
    default:
        return false;
    }
}
