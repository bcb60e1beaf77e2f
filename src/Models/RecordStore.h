#pragma once

#include <QString>

#include <functional>
#include <memory>

// The one library store of a run: the SQLite file with its schema. Shared by every service;
// each service opens its own StoreContext (its own connection) on it.
class RecordStore
{
public:
    // Opens the store file, creating the file and the schema in one transaction when it is new.
    // A file that holds only a part of the schema and no rows, as a first open that was stopped
    // leaves it, is new too. beforeMaking runs when the store is to be made, before the file is
    // created or written; when it throws, the open stops there. Throws StoreError when the file
    // is not a database, holds another schema version or another program's tables, or cannot be
    // opened or written. Such a file is left as it is.
    static std::shared_ptr<RecordStore> open(const QString& filePath,
                                             const std::function<void()>& beforeMaking = {});

    QString filePath() const { return m_filePath; }
    // Whether this open made the store: the file was missing, or held no schema or a part of it.
    bool created() const { return m_created; }

private:
    RecordStore(QString filePath, bool created) : m_filePath(std::move(filePath)), m_created(created) {}

    QString m_filePath;
    bool m_created;
};
