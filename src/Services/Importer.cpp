#include "Services/Importer.h"

#include "Models/StoreError.h"
#include "Platform/TagFile.h"
#include "Services/TrackService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The errors that name a folder, %1 its path (and %2 the system's reason).
const QString folderMissing = QStringLiteral("The folder %1 does not exist.");
const QString folderUnreadable = QStringLiteral("The folder %1 cannot be read: %2");
const QString folderNotAFolder = QStringLiteral("%1 is not a folder.");
const QString folderReplaced =
    QStringLiteral("The folder %1 was replaced during the import: its drive may have been removed.");

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void reportUnreadableEntry(int error, const QByteArray& path)
{
    const QByteArray line = errorText(error).toUtf8() + ' '
        + QUrl::fromLocalFile(QFile::decodeName(path)).toString(QUrl::FullyEncoded).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// The extensions are ASCII: comparing the bytes of the name's extension is comparing its text.
bool hasSupportedExtension(const QByteArray& name)
{
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return false;
    const QByteArrayView extension = QByteArrayView(name).sliced(dot + 1);
    return std::any_of(Importer::supportedFormat.begin(), Importer::supportedFormat.end(),
                       [&](const char* format) { return extension == QByteArrayView(format); });
}

// Which folder a path named: the same path may later name another one (an empty mount point
// left by an unplugged drive, a folder put in place of the one moved away).
struct FolderIdentity
{
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FolderIdentity&) const = default;
};

// What a walk found: the files, and for each file the folder that held it, as it was listed.
struct Walk
{
    struct Folder
    {
        QByteArray path;
        FolderIdentity identity;
    };

    QStringList files;
    std::vector<Folder> folders;   // those that hold files
    std::vector<quint32> folderOf; // per file, its index in folders
};

// Depth first, each folder's entries in name order, a folder's contents right after it. The type
// that the folder listing gives spares a stat per entry; the entry is stat'ed when the listing
// gives none, and where a stat could fail although the listing worked (a folder that may be
// listed but not searched, a path too long), so that such an entry is reported as before.
void walk(const QByteArray& folder, Walk& found)
{
    constexpr unsigned char unknownType = DT_UNKNOWN;
    std::vector<std::pair<QByteArray, unsigned char>> entries;
    FolderIdentity identity;
    {
        DIR* dir = ::opendir(folder.constData());
        if (!dir)
            return; // an unreadable subfolder is passed over
        struct stat info;
        if (::fstat(::dirfd(dir), &info) != 0) {
            ::closedir(dir);
            return; // passed over as unreadable
        }
        identity = {info.st_dev, info.st_ino};
        const bool searchable = ::access(folder.constData(), X_OK) == 0;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue; // hidden, and "." and ".."
            entries.emplace_back(QByteArray(entry->d_name), searchable ? entry->d_type : unknownType);
        }
        ::closedir(dir);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    std::optional<quint32> index; // in found.folders, once this folder holds a file
    for (const auto& [name, listedType] : entries) {
        const QByteArray path = prefix + name;
        unsigned char type = path.size() < PATH_MAX ? listedType : unknownType;
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (::lstat(path.constData(), &info) != 0) {
                reportUnreadableEntry(errno, path);
                continue;
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            walk(path, found);
        } else if (type == DT_REG && hasSupportedExtension(name)) {
            if (!index) {
                index = quint32(found.folders.size());
                found.folders.push_back({folder, identity});
            }
            found.files.append(QFile::decodeName(path));
            found.folderOf.push_back(*index);
        }
    }
}

// Throws FolderError unless the folder exists, is a folder and can be listed; answers which
// folder it is.
FolderIdentity requireWalkableFolder(const QString& folder, const QByteArray& encoded)
{
    struct stat info;
    if (::stat(encoded.constData(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT)
            throw FolderError(folderMissing.arg(folder));
        throw FolderError(folderUnreadable.arg(folder, errorText(error)));
    }
    if (!S_ISDIR(info.st_mode))
        throw FolderError(folderNotAFolder.arg(folder));
    if (DIR* dir = ::opendir(encoded.constData())) {
        ::closedir(dir);
    } else {
        const int error = errno;
        throw FolderError(folderUnreadable.arg(folder, errorText(error)));
    }
    return {info.st_dev, info.st_ino};
}

// The importable files under the folder, and which folder was walked (throws FolderError).
Walk walkFolder(const QString& folderPath, FolderIdentity& identity)
{
    const QString folder = Importer::walkedFolder(folderPath);
    const QByteArray encoded = QFile::encodeName(folder);
    identity = requireWalkableFolder(folder, encoded);

    Walk found;
    walk(encoded, found);
    return found;
}

// The error that ends a run when the folder at the path is no longer the one that was walked.
std::optional<QString> folderChange(const QByteArray& encoded, const FolderIdentity& walked)
{
    const QString folder = QFile::decodeName(encoded);
    try {
        if (requireWalkableFolder(folder, encoded) != walked)
            return folderReplaced.arg(folder);
    } catch (const FolderError& error) {
        return error.description;
    }
    return std::nullopt;
}

// Opens the tag files of the files to import on a pool of threads, a bounded distance ahead of
// the one file that the TrackService is importing. Files already stored are not read. Each reader
// takes the next file in order until the window is full, then sleeps until enough room is made.
class ReadAhead : public std::enable_shared_from_this<ReadAhead>
{
public:
    ReadAhead(QStringList paths, const QSet<QString>& stored, QThreadPool* pool)
        : m_paths(std::move(paths)), m_pool(pool), m_slots(size_t(m_paths.size()))
    {
        m_wanted.reserve(size_t(m_paths.size()));
        for (const QString& path : m_paths)
            m_wanted.push_back(!stored.contains(path));
        m_readers = std::max(1, pool->maxThreadCount());
        m_window = size_t(std::max(2, m_readers) * 16);
        m_limit = m_window;
    }

    // Starts the readers.
    void start()
    {
        {
            std::lock_guard lock(m_mutex);
            skipUnwanted();
            if (m_next >= m_slots.size())
                return;
        }
        for (int i = 0; i < m_readers; ++i)
            m_pool->start([self = shared_from_this()] { self->readLoop(); });
    }

    // Called as the files are finished, in order.
    void finished(size_t index)
    {
        std::lock_guard lock(m_mutex);
        m_limit = std::max(m_limit, index + 1 + m_window);
        // Sleeping readers are woken once a quarter of the window is free again, not per file.
        if (m_sleeping > 0 && m_next < m_slots.size() && m_next + m_window / 4 <= m_limit)
            m_room.notify_all();
    }

    // Stops the readers after their current file; for a run that ends early.
    void cancel()
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_room.notify_all();
    }

    // The tag file of the file at `index` once it has been read, waiting at most `wait` for it;
    // read here when no reader has taken it yet.
    std::optional<std::shared_ptr<TagFile>> take(size_t index, std::chrono::milliseconds wait)
    {
        std::unique_lock lock(m_mutex);
        m_limit = std::max(m_limit, index + 1 + m_window);
        if (index >= m_next) {
            // Nobody reads it yet (a stored path, or the readers are behind): read it here.
            if (index == m_next) {
                ++m_next;
                skipUnwanted();
            }
            lock.unlock();
            return std::shared_ptr<TagFile>(TagFile::open(m_paths[qsizetype(index)]));
        }
        Slot& slot = m_slots[index];
        m_awaited = index;
        const bool ready = m_readyChanged.wait_for(lock, wait, [&] { return slot.ready; });
        m_awaited = noIndex;
        if (!ready)
            return std::nullopt;
        return std::exchange(slot.tags, nullptr);
    }

    bool isStored(size_t index) const { return !m_wanted[index]; }

private:
    struct Slot
    {
        bool ready = false;
        std::shared_ptr<TagFile> tags;
    };
    static constexpr size_t noIndex = std::numeric_limits<size_t>::max();

    void skipUnwanted()
    {
        while (m_next < m_slots.size() && !m_wanted[m_next])
            ++m_next;
    }

    void readLoop()
    {
        std::unique_lock lock(m_mutex);
        while (!m_cancelled && m_next < m_slots.size()) {
            if (m_next >= m_limit) {
                ++m_sleeping;
                m_room.wait(lock);
                --m_sleeping;
                continue;
            }
            const size_t index = m_next++;
            skipUnwanted();
            lock.unlock();
            auto tags = std::shared_ptr<TagFile>(TagFile::open(m_paths[qsizetype(index)]));
            lock.lock();
            m_slots[index].tags = std::move(tags);
            m_slots[index].ready = true;
            if (m_awaited == index)
                m_readyChanged.notify_one();
        }
    }

    const QStringList m_paths;
    QThreadPool* m_pool;
    std::vector<bool> m_wanted;
    std::mutex m_mutex;
    std::condition_variable m_readyChanged; // the awaited file is read
    std::condition_variable m_room;         // the window moved on
    std::vector<Slot> m_slots;
    size_t m_next = 0;  // the next file to read
    size_t m_limit = 0; // files before this one may be read
    size_t m_window = 32;
    size_t m_awaited = noIndex;
    int m_readers = 1;
    int m_sleeping = 0;
    bool m_cancelled = false;
};

} // namespace

// The counts of one run, kept apart from other runs; its per-file completions run one after
// another on the TrackService's thread.
struct Importer::Run
{
    QString folder; // absolute and clean
    FolderIdentity walked; // the folder at that path when the walk started
    std::vector<Walk::Folder> folders; // those that hold the files, as the walk listed them
    std::vector<quint32> folderOf;     // per file, its index in folders
    std::shared_ptr<ImportStatusStream::Continuation> sink;
    std::shared_ptr<AppLogger> logger;
    std::shared_ptr<QThreadPool> pool; // kept alive while reads may be pending
    std::shared_ptr<ReadAhead> readAhead;
    qint64 filesToImportCount = 0;
    qint64 importedFilesCount = 0;

    ~Run()
    {
        if (readAhead)
            readAhead->cancel();
    }

    // Counts the file as finished, unless the store itself failed or the folder is no longer
    // there: that ends the run with its error, since no later file could be imported either.
    // Answers whether to go on.
    bool fileFinished(size_t index, const QString& path, const std::exception_ptr& failure)
    {
        if (failure) {
            if (const std::optional<QString> runError = fileFailed(index, path, failure)) {
                sink->finish(*runError);
                return false;
            }
        }
        readAhead->finished(index);
        const qint64 finished = ++importedFilesCount;
        sink->yield(ImporterStatus::progress(finished));
        if (finished == filesToImportCount) {
            sink->yield(ImporterStatus::done());
            sink->finish();
            // The run's reads leave freed memory scattered over the readers' heaps: give it back.
            ::malloc_trim(0);
        }
        return true;
    }

    // Logs the file's failure; answers the error that ends the run, if the failure is not the
    // file's own.
    std::optional<QString> fileFailed(size_t index, const QString& path, const std::exception_ptr& failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const StoreError& error) {
            logger->log(QStringLiteral("Could not import %1: %2").arg(path, error.message),
                        AppLogger::LogLevel::Warning);
            if (error.isStoreFault())
                return error.message;
        } catch (const std::exception& error) {
            logger->log(QStringLiteral("Could not import %1: %2").arg(path, QString::fromUtf8(error.what())),
                        AppLogger::LogLevel::Warning);
        } catch (...) {
            logger->log(QStringLiteral("Could not import %1").arg(path), AppLogger::LogLevel::Warning);
        }
        // A damaged or unreadable file fails alone; a folder that went away (an unplugged drive,
        // a moved folder) or was replaced (the empty mount point that an unplugged drive leaves
        // behind) fails every file after it. So does a folder inside it that holds the file.
        const QByteArray encoded = QFile::encodeName(folder);
        if (std::optional<QString> change = folderChange(encoded, walked))
            return change;
        const Walk::Folder& holder = folders[folderOf[index]];
        if (holder.path != encoded)
            return folderChange(holder.path, holder.identity);
        return std::nullopt;
    }
};

Importer::Importer(std::shared_ptr<RecordStore> store, TrackService* trackService)
    : m_context(std::move(store)),
      m_logger(std::make_shared<AppLogger>()),
      m_trackService(trackService),
      m_readers(std::make_shared<QThreadPool>())
{
    m_readers->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

Importer::~Importer() = default;

QString Importer::walkedFolder(const QString& folderPath)
{
    return QDir::cleanPath(QFileInfo(folderPath).absoluteFilePath());
}

QString Importer::folderNamedIn(const QString& error)
{
    static const std::array<QRegularExpression, 4> forms = [] {
        std::array<QRegularExpression, 4> made;
        const std::array<QString, 4> texts = {folderMissing, folderUnreadable, folderNotAFolder, folderReplaced};
        for (size_t i = 0; i < texts.size(); ++i) {
            QString pattern = QRegularExpression::escape(texts[i]);
            pattern.replace(QStringLiteral("\\%1"), QStringLiteral("(.+)")).replace(QStringLiteral("\\%2"), QStringLiteral(".*"));
            made[i] = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                         QRegularExpression::DotMatchesEverythingOption);
        }
        return made;
    }();
    for (const QRegularExpression& form : forms) {
        if (const QRegularExpressionMatch match = form.match(error); match.hasMatch())
            return match.captured(1);
    }
    return {};
}

bool Importer::isSupportedFileName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QStringView extension = QStringView(fileName).mid(dot + 1);
    return std::any_of(supportedFormat.begin(), supportedFormat.end(),
                       [&](const char* format) { return extension == QLatin1String(format); });
}

QStringList Importer::collectFiles(const QString& folderPath)
{
    FolderIdentity identity;
    return walkFolder(folderPath, identity).files;
}

QFuture<QStringList> Importer::getFilesToImport(const QString& folderPath)
{
    return m_executor.run([folderPath] { return collectFiles(folderPath); });
}

ImportStatusStream Importer::importFiles(const QString& folderPath)
{
    auto [stream, sink] = ImportStatusStream::make();
    m_executor.post([this, folderPath, sink] { run(folderPath, sink); });
    return stream;
}

QSet<QString> Importer::storedPathsUnder(const QString& folder)
{
    // Every path under the folder lies in [folder + "/", folder + "0"): '0' follows '/'.
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
    QSet<QString> paths;
    try {
        StoreStatement statement =
            m_context.prepare("SELECT filePath FROM TrackData WHERE filePath >= ? AND filePath < ?");
        statement.bind(1, base + QLatin1Char('/'));
        statement.bind(2, base + QLatin1Char('0'));
        while (statement.step())
            paths.insert(statement.text(0));
    } catch (const StoreError&) {
        // Only an optimisation: every file is still checked by the TrackService.
        paths.clear();
    }
    return paths;
}

void Importer::run(const QString& folderPath, const std::shared_ptr<ImportStatusStream::Continuation>& sink)
{
    if (folderPath.isEmpty()) {
        sink->finish();
        return;
    }
    m_logger->log(QStringLiteral("Scanning library at ") + folderPath).waitForFinished();

    // The stored paths are read on a reader thread while the folder is walked here.
    const QString folder = Importer::walkedFolder(folderPath);
    QFuture<QSet<QString>> stored =
        QtConcurrent::run(m_readers.get(), [this, folder] { return storedPathsUnder(folder); });
    Walk found;
    FolderIdentity walked;
    try {
        found = walkFolder(folderPath, walked);
    } catch (const FolderError& error) {
        stored.waitForFinished();
        sink->finish(error.description);
        return;
    }
    const QStringList files = std::move(found.files);

    auto run = std::make_shared<Run>();
    run->folder = folder;
    run->walked = walked;
    run->folders = std::move(found.folders);
    run->folderOf = std::move(found.folderOf);
    run->sink = sink;
    run->logger = m_logger;
    run->pool = m_readers;
    run->filesToImportCount = files.size();
    run->readAhead = std::make_shared<ReadAhead>(files, stored.result(), m_readers.get());

    sink->yield(ImporterStatus::started(run->filesToImportCount));
    if (files.isEmpty()) {
        sink->yield(ImporterStatus::done());
        sink->finish();
        return;
    }

    run->readAhead->start();
    TrackService::FileBatch batch;
    batch.paths = files;
    batch.isStored = [readAhead = run->readAhead](qsizetype index) { return readAhead->isStored(size_t(index)); };
    batch.read = [readAhead = run->readAhead](qsizetype index, std::chrono::milliseconds wait) {
        return readAhead->take(size_t(index), wait);
    };
    batch.finished = [run, files](qsizetype index, std::exception_ptr failure) {
        return run->fileFinished(size_t(index), files[index], failure);
    };
    m_trackService->trackFromFiles(std::move(batch));
}
