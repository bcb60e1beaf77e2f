#pragma once

#include "Lib/AppLogger.h"
#include "Lib/SerialExecutor.h"
#include "Models/StoreContext.h"
#include "Services/ImportStatusStream.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <memory>

class QThreadPool;
class RecordStore;
class TrackService;

// Raised when the library folder itself cannot be walked: missing, not a folder, unreadable.
struct FolderError : std::exception
{
    QString description;

    explicit FolderError(QString text) : description(std::move(text)), m_utf8(description.toUtf8()) {}
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QByteArray m_utf8;
};

// Imports a whole music folder: collects its audio files and hands each to the TrackService,
// reporting the run as a stream of status values. Runs one operation at a time on its own thread.
class Importer
{
public:
    // The accepted file extensions, compared exactly (case-sensitive).
    static constexpr std::array<const char*, 13> supportedFormat = {
        "aac", "aif", "aiff", "alac", "ape", "flac", "m4a", "mp3", "mpc", "oga", "ogg", "opus", "wav"};

    // The TrackService must outlive the importer.
    Importer(std::shared_ptr<RecordStore> store, TrackService* trackService); // throws StoreError
    ~Importer();

    // Starts a run over the folder and returns its stream at once. The stream sends started with
    // the number of files found, one progress value per finished file (imported, skipped as
    // already stored, or failed and logged) with the number finished so far, then done.
    // An empty path ends the stream at once with no value; a folder that cannot be walked ends
    // it with an error before started. A file that fails because the store failed, or because
    // the folder or the folder inside it that holds the file can no longer be walked or is no
    // longer the folder that was walked (another one now at its path), ends the run with that
    // error instead of counting.
    ImportStatusStream importFiles(const QString& folderPath);

    // The importable files under the folder, in walk order (fails with FolderError).
    QFuture<QStringList> getFilesToImport(const QString& folderPath);

    // The walk itself: regular files at any depth whose extension is a supported format.
    // Hidden entries are skipped and hidden folders not entered; symbolic links are neither
    // taken nor followed (the folder itself may be one); unreadable subfolders are passed over.
    // An entry whose type cannot be read prints "<error> <file URL>" to standard output and is
    // left out. Throws FolderError when the folder itself cannot be walked.
    static QStringList collectFiles(const QString& folderPath);

    static bool isSupportedFileName(const QString& fileName);

    // The folder that a run over the path walks, absolute and clean, as the run's errors name it.
    static QString walkedFolder(const QString& folderPath);
    // The folder path that a run's error names (the walked folder or one inside it), or none.
    static QString folderNamedIn(const QString& error);

private:
    struct Run;
    void run(const QString& folderPath, const std::shared_ptr<ImportStatusStream::Continuation>& sink);
    // The stored paths under the folder, read through the importer's own context (on a reader
    // thread while the run walks the folder; nothing else uses that context).
    QSet<QString> storedPathsUnder(const QString& folder);

    StoreContext m_context;
    std::shared_ptr<AppLogger> m_logger;
    TrackService* m_trackService;
    std::shared_ptr<QThreadPool> m_readers; // reads tags ahead of the store writes
    SerialExecutor m_executor{"Importer"};
};
