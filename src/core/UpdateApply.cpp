#include "core/UpdateApply.h"

#include "core/AtomicFile.h"
#include "core/Database.h"
#include "core/Installation.h"
#include "core/ProgramFolder.h"
#include "core/Schema.h"
#include "core/UserData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

namespace tl {
namespace {

const QString kArchiveName = QStringLiteral("Data_Update.zip");
const QString kUpdateName = QStringLiteral("Data_Update.dat");
const QString kDatabaseName = QStringLiteral("Data.dat");
// Beside Data.dat while an apply or a rollback moves files; see UpdateApply.h.
const QString kApplyJournal = QStringLiteral(".Data_Update.journal");
const QString kRollbackJournal = QStringLiteral(".Data_Rollback.journal");
const QString kDeltaName = QStringLiteral("Data_Update.delta");
const QString kManifestName = QStringLiteral("Data_Update.json");
const QString kRefusedDeltaMark = QStringLiteral(".Data_Update.delta-refused");
// The temporary folder's name; the X's are replaced by QTemporaryDir.
const QString kStagingPrefix = QStringLiteral(".Data_Update-");
// Inside the temporary folder: the data files, laid out as in the program folder.
const QString kStagedFiles = QStringLiteral("files/");
// What a path below the temporary folder's files has beyond the same path below the program folder.
const qsizetype kStagingOverhead = kStagingPrefix.size() + 6 + 1 + kStagedFiles.size();

// Code page 866, bytes 0x80-0xFF: the DOS Cyrillic encoding that ZIP tools on Russian Windows write
// into entry names that are not marked as UTF-8.
constexpr char16_t kCp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Entry names are read as stored: UTF-8 when the bytes are valid UTF-8 (plain ASCII included),
// otherwise code page 866.
QString decodeEntryName(QByteArrayView raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8(raw);
    if (!utf8.hasError())
        return name;
    name.clear();
    name.reserve(raw.size());
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        name += byte < 0x80 ? QChar(byte) : QChar(kCp866High[byte - 0x80]);
    }
    return name;
}

// Errors that come from the operating system (opening, reading, seeking) or from memory say nothing
// about the archive itself.
bool isLocalError(zip_error_t* error)
{
    return zip_error_system_type(error) == ZIP_ET_SYS || zip_error_code_zip(error) == ZIP_ER_MEMORY;
}

enum class EntryKind { Database, DataFile, Folder };

struct Entry {
    zip_uint64_t index = 0;
    QString name;     // as stored, for messages
    QString relative; // '/'-separated path below the program folder, no trailing '/'
    QString target;   // the same path spelt as it will be installed (see planTargets); empty for the database
    EntryKind kind = EntryKind::DataFile;
    quint64 size = 0; // declared unpacked size

    // A cause that names this entry.
    UpdateCause cause(UpdateCauseKind kind, QString detail = {}) const
    {
        return {kind, name, {}, 0, 0, std::move(detail)};
    }
};

// A cause that names no entry: the detail alone, or a path below the program folder as well.
UpdateCause because(UpdateCauseKind kind, QString detail = {})
{
    return {kind, {}, {}, 0, 0, std::move(detail)};
}
UpdateCause atPath(UpdateCauseKind kind, QString path, QString detail = {})
{
    return {kind, {}, std::move(path), 0, 0, std::move(detail)};
}
// A cause that names a figure of the archive (a count, an index) and the limit it went over.
UpdateCause counted(UpdateCauseKind kind, qint64 figure, qint64 limit)
{
    return {kind, {}, {}, figure, limit, {}};
}

// Decides where one entry may go. Returns why it is refused, or none with entry.relative and
// entry.kind set.
std::optional<UpdateCause> checkEntryName(Entry& entry, bool isFolder)
{
    QString path = entry.name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty())
        return because(UpdateCauseKind::EmptyName);
    if (path.startsWith(QLatin1Char('/')))
        return entry.cause(UpdateCauseKind::AbsolutePath);
    if (path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter())
        return entry.cause(UpdateCauseKind::Drive);
    if (path.endsWith(QLatin1Char('/'))) {
        isFolder = true;
        path.chop(1);
    }
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return entry.cause(UpdateCauseKind::ParentComponent);
        if (part == QLatin1String("."))
            return entry.cause(UpdateCauseKind::DotComponent);
        if (part.isEmpty())
            return entry.cause(UpdateCauseKind::EmptyComponent);
        // Such a name cannot be created here; refusing it now keeps a half-placed update from being
        // retried at every start.
        if (QFile::encodeName(part).size() > NAME_MAX) {
            UpdateCause cause = entry.cause(UpdateCauseKind::LongComponent);
            cause.limit = NAME_MAX;
            return cause;
        }
    }

    const QString& top = parts.first();
    if (parts.size() == 1 && !isFolder && top.compare(kUpdateName, Qt::CaseInsensitive) == 0) {
        entry.kind = EntryKind::Database;
    } else if (top.compare(QLatin1String("Banners"), Qt::CaseInsensitive) == 0
               || top.compare(QLatin1String("Html"), Qt::CaseInsensitive) == 0
               || top.compare(QLatin1String("Map"), Qt::CaseInsensitive) == 0) {
        // The folder entries "Banners/", "Html/" and "Map/" themselves, which ZIP tools write, are fine;
        // a file needs a name below the folder.
        if (parts.size() == 1 && !isFolder)
            return entry.cause(UpdateCauseKind::FileAsDataFolder);
        entry.kind = isFolder ? EntryKind::Folder : EntryKind::DataFile;
    } else {
        return entry.cause(UpdateCauseKind::OutsideDataFolders);
    }
    entry.relative = parts.join(QLatin1Char('/'));
    return {};
}

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The outcome of a step: done, refused because of the archive (which is then deleted), or failed
// because of this machine (the archive is kept for the next start).
struct Step {
    enum Kind { Done, ArchiveFault, LocalFault } kind = Done;
    UpdateCause why;

    static Step archiveFault(UpdateCause why) { return {ArchiveFault, std::move(why)}; }
    static Step archiveFault(UpdateCauseKind why) { return {ArchiveFault, because(why)}; }
    static Step localFault(UpdateCause why) { return {LocalFault, std::move(why)}; }
    bool done() const { return kind == Done; }
};

// A failed read of an entry: this machine's fault when the system or the memory failed, else the archive's.
Step readFault(const Entry& entry, zip_error_t* error)
{
    const UpdateCause why =
        entry.cause(UpdateCauseKind::EntryNotRead, QString::fromUtf8(zip_error_strerror(error)));
    return isLocalError(error) ? Step::localFault(why) : Step::archiveFault(why);
}

Step openArchive(const QString& path, ZipArchive& archive)
{
    int code = 0;
    // Read-only, and with the local headers checked against the central directory, so every reader
    // of the archive sees the same entries.
    archive.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (archive)
        return {};
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const bool local = isLocalError(&error);
    const UpdateCause why =
        because(UpdateCauseKind::NotOpened, QString::fromUtf8(zip_error_strerror(&error)));
    zip_error_fini(&error);
    return local ? Step::localFault(why) : Step::archiveFault(why);
}

// Opens an archive held in memory; bytes must outlive the archive.
Step openArchiveBytes(const QByteArray& bytes, ZipArchive& archive)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (source) {
        archive.reset(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
        if (!archive)
            zip_source_free(source);
    }
    Step step;
    if (!archive) {
        const UpdateCause why =
            because(UpdateCauseKind::NotOpened, QString::fromUtf8(zip_error_strerror(&error)));
        step = isLocalError(&error) ? Step::localFault(why) : Step::archiveFault(why);
    }
    zip_error_fini(&error);
    return step;
}

// Checks every entry of the archive before anything is unpacked.
Step checkEntries(zip_t* archive, const UpdateLimits& limits, QList<Entry>& entries)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        return Step::archiveFault(UpdateCauseKind::EntriesNotCounted);
    if (count > limits.maxEntries)
        return Step::archiveFault(counted(UpdateCauseKind::TooManyEntries, count, limits.maxEntries));

    const auto maxBytes = static_cast<quint64>(qMax<qint64>(limits.maxUnpackedBytes, 0));
    quint64 totalBytes = 0;
    QSet<QString> files;   // case-folded paths of files
    QSet<QString> folders; // case-folded paths of folders, named or implied by a deeper entry
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry entry;
        entry.index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, entry.index, ZIP_FL_ENC_RAW, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)
            || !(stat.valid & ZIP_STAT_SIZE)) {
            return Step::archiveFault(counted(UpdateCauseKind::EntryNotListed, i, 0));
        }
        entry.name = decodeEntryName(QByteArrayView(stat.name));
        entry.size = stat.size;

        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return Step::archiveFault(entry.cause(UpdateCauseKind::Encrypted));

        bool unixFolder = false;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, entry.index, 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX) {
            // Unix tools keep the file's mode in the upper 16 bits. Only plain files and folders are
            // unpacked; a link could point anywhere and would be followed by whoever opens it.
            const mode_t type = (attributes >> 16) & S_IFMT;
            if (type == S_IFLNK)
                return Step::archiveFault(entry.cause(UpdateCauseKind::SymbolicLink));
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                return Step::archiveFault(entry.cause(UpdateCauseKind::NotPlainFile));
            unixFolder = type == S_IFDIR;
        }

        if (auto why = checkEntryName(entry, unixFolder))
            return Step::archiveFault(std::move(*why));

        if (entry.size > maxBytes - totalBytes)
            return Step::archiveFault(counted(UpdateCauseKind::TooManyBytes, 0, limits.maxUnpackedBytes));
        totalBytes += entry.size;

        // Two entries for one file (names differ at most in letter case) would leave it to the order
        // of the archive which one wins, and a file where another entry needs a folder cannot be placed.
        const QString key = entry.relative.toCaseFolded();
        if (entry.kind == EntryKind::Folder) {
            folders.insert(key);
        } else if (files.contains(key)) {
            return Step::archiveFault(entry.cause(UpdateCauseKind::Twice));
        } else {
            files.insert(key);
        }
        for (qsizetype slash = key.indexOf(QLatin1Char('/')); slash >= 0;
             slash = key.indexOf(QLatin1Char('/'), slash + 1)) {
            folders.insert(key.left(slash));
        }
        entries.append(entry);
    }
    for (const Entry& entry : std::as_const(entries)) {
        if (entry.kind != EntryKind::Folder && folders.contains(entry.relative.toCaseFolded())) {
            return Step::archiveFault(entry.cause(UpdateCauseKind::FileWhereEntryNeedsFolder));
        }
    }
    return {};
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Writes all of data; returns 0, or the errno of the write that failed.
int writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// Unpacks one file entry to target, checking that it yields exactly its declared size.
Step unpackEntry(zip_t* archive, const Entry& entry, const QString& target, bool sync)
{
    std::unique_ptr<zip_file_t, ZipFileClose> in(zip_fopen_index(archive, entry.index, 0));
    if (!in)
        return readFault(entry, zip_get_error(archive));

    // Written with write() itself, so a failure (a full disk, a file size limit) is reported with the
    // system's own reason, and a short write shows at the write that fell short.
    const auto writeFailed = [&](int error) {
        return Step::localFault(entry.cause(UpdateCauseKind::EntryNotUnpacked, systemReason(error)));
    };
    FileDescriptor out{
        ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (out.fd < 0)
        return writeFailed(errno);

    char buffer[64 * 1024];
    quint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
        if (n < 0)
            return readFault(entry, zip_file_get_error(in.get()));
        if (n == 0)
            break;
        total += static_cast<quint64>(n);
        // The size limit was checked on the declared sizes; an entry must not bring more than it declared.
        if (total > entry.size)
            return Step::archiveFault(entry.cause(UpdateCauseKind::MoreThanDeclared));
        if (const int error = writeAll(out.fd, buffer, static_cast<size_t>(n)))
            return writeFailed(error);
    }
    if (total != entry.size)
        return Step::archiveFault(entry.cause(UpdateCauseKind::LessThanDeclared));
    // The database is about to take the place of Data.dat: have it on the disk before the rename.
    if (sync && ::fsync(out.fd) != 0)
        return writeFailed(errno);
    if (::close(out.release()) != 0)
        return writeFailed(errno);
    return {};
}

// Checks that every data entry has room in the installed folder: no file of the folder where the
// entry needs a folder, no folder where it puts a file, no path longer than the system takes. Such an
// entry would stop the apply half-way at every start, so the archive is refused before anything is
// unpacked.
Step checkPlacement(const QList<Entry>& entries, FolderLookup& lookup, const QString& root)
{
    QSet<QString> folders; // checked to be folders or missing
    for (const Entry& entry : entries) {
        if (entry.kind == EntryKind::Database)
            continue;
        const QString target = lookup.file(entry.relative);
        // The file is unpacked below the temporary folder first, where its path is longer.
        if (QFile::encodeName(target).size() + kStagingOverhead >= PATH_MAX) {
            UpdateCause cause = entry.cause(UpdateCauseKind::LongPath);
            cause.limit = PATH_MAX - 1 - kStagingOverhead;
            return Step::archiveFault(std::move(cause));
        }
        for (qsizetype slash = target.indexOf(QLatin1Char('/'), root.size()); slash >= 0;
             slash = target.indexOf(QLatin1Char('/'), slash + 1)) {
            const QString above = target.left(slash);
            if (folders.contains(above))
                continue;
            const QFileInfo info(above);
            if (info.exists() && !info.isDir()) {
                UpdateCause cause = entry.cause(UpdateCauseKind::FolderOverInstalledFile);
                cause.path = above.mid(root.size());
                return Step::archiveFault(std::move(cause));
            }
            folders.insert(above);
        }
        const QFileInfo info(target);
        if (entry.kind == EntryKind::Folder && info.exists() && !info.isDir())
            return Step::archiveFault(entry.cause(UpdateCauseKind::FolderEntryOverFile));
        if (entry.kind == EntryKind::DataFile && info.isDir())
            return Step::archiveFault(entry.cause(UpdateCauseKind::FileEntryOverFolder));
    }
    return {};
}

// Spells each data entry's path as it will be installed. The lookup reuses folders that exist in another
// letter case, so an archive's "banners/7.jpg" lands in the installed "Banners"; a new folder is spelt
// as its first entry spells it, and the entries after it follow.
void planTargets(QList<Entry>& entries, FolderLookup& lookup, const QString& root)
{
    for (Entry& entry : entries) {
        if (entry.kind == EntryKind::Database)
            continue;
        const QString path = lookup.file(entry.relative);
        lookup.added(path);
        entry.target = path.mid(root.size());
    }
}

// Lets a staged file be read with the installed files that will stay beside it: every file of its
// installed folder with the same base name (without case) that the archive does not bring is linked
// into the staged folder under its own name.
Step linkCompanions(const QList<Entry>& entries, const QString& root, const QString& stagedRoot)
{
    QSet<QString> present; // case-folded paths below stagedRoot
    for (const Entry& entry : entries) {
        if (entry.kind == EntryKind::DataFile)
            present.insert(entry.target.toCaseFolded());
    }
    // Per folder ("Map/"): case-folded base name -> the installed files with it.
    QHash<QString, QHash<QString, QStringList>> installed;
    for (const Entry& entry : entries) {
        if (entry.kind != EntryKind::DataFile)
            continue;
        const QString folder = entry.target.left(entry.target.lastIndexOf(QLatin1Char('/')) + 1);
        auto listing = installed.find(folder);
        if (listing == installed.end()) {
            QHash<QString, QStringList> byBase;
            const QFileInfoList files =
                QDir(root + folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QFileInfo& file : files)
                byBase[file.completeBaseName().toCaseFolded()].append(file.fileName());
            listing = installed.insert(folder, byBase);
        }
        const QString base = QFileInfo(entry.target).completeBaseName().toCaseFolded();
        for (const QString& name : listing->value(base)) {
            const QString relative = folder + name;
            if (present.contains(relative.toCaseFolded()))
                continue;
            present.insert(relative.toCaseFolded());
            if (::symlink(QFile::encodeName(root + relative).constData(),
                          QFile::encodeName(stagedRoot + relative).constData()) != 0) {
                return Step::localFault(atPath(UpdateCauseKind::NotLinked, relative, systemReason(errno)));
            }
        }
    }
    return {};
}

// Why the unpacked Data_Update.dat cannot be the directory, or none: it must pass the engine's own
// integrity check (its quick check when vouched for) and have every table and column the program reads.
std::optional<UpdateCause> updateDatabaseProblem(const QString& path, bool vouched = false)
{
    // The engine's messages name the file; the messages here name it already.
    const auto reason = [&](const DatabaseError& e) {
        QString why = e.message();
        const QString pathPrefix = path + QStringLiteral(": ");
        if (why.startsWith(pathPrefix))
            why.remove(0, pathPrefix.size());
        return why;
    };
    std::unique_ptr<Database> candidate;
    try {
        candidate = std::make_unique<Database>(path, Database::Access::ReadOnly);
    } catch (const DatabaseError& e) {
        return because(UpdateCauseKind::DatabaseNotSqlite, reason(e));
    }
    try {
        // Where a signed manifest vouches for the content, the structure alone is checked: the full
        // check reads every page and index, most of a first start after an update.
        auto check = candidate->prepare(vouched ? QStringLiteral("PRAGMA quick_check(5)")
                                                : QStringLiteral("PRAGMA integrity_check(5)"));
        QStringList findings;
        while (check.next())
            findings << check.text(0);
        if (findings != QStringList{QStringLiteral("ok")})
            return because(UpdateCauseKind::DatabaseDamaged, findings.join(QStringLiteral("; ")));
        if (const QString why = directorySchemaProblem(*candidate); !why.isEmpty())
            return because(UpdateCauseKind::NotADirectory, why);
    } catch (const DatabaseError& e) {
        return because(UpdateCauseKind::DatabaseDamaged, reason(e));
    }
    return std::nullopt;
}

// The old Data.dat, settled and locked while the new file takes its name. A write killed part-way
// leaves a hot journal ("Data.dat-journal") that the engine plays back into whatever file next carries
// the name; it must be played back into the old file, and no journal of it may stay beside the new one.
class OldDatabaseLock {
public:
    // Returns why the old database cannot be settled, or none.
    std::optional<UpdateCause> settle(const QString& path)
    {
        // Without a file there is nothing to play back into; stale journals are removed below.
        if (QFileInfo(path).isFile()) {
            try {
                // A read-write connection waits out another window's write for the busy time-out, and its
                // first read (made on opening) rolls a hot journal back.
                m_db = std::make_unique<Database>(path);
                if (!m_db->isReadOnly()) {
                    // A database in write-ahead mode keeps committed pages in "-wal": move them into the
                    // old file so that file can go. Then hold the exclusive lock: no other connection can
                    // start a journal until the new file has the name.
                    m_db->execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
                    m_db->execute(QStringLiteral("BEGIN EXCLUSIVE"));
                }
            } catch (const DatabaseError& e) {
                return because(UpdateCauseKind::OldDatabaseNotSettled, e.message());
            }
        }
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            const QString journal = path + QLatin1String(suffix);
            if (::unlink(QFile::encodeName(journal).constData()) != 0 && errno != ENOENT)
                return atPath(UpdateCauseKind::JournalNotRemoved, QFileInfo(journal).fileName(),
                              systemReason(errno));
        }
        return std::nullopt;
    }

    ~OldDatabaseLock()
    {
        if (m_db)
            m_db->rollbackQuietly();
    }

private:
    std::unique_ptr<Database> m_db;
};

// An advisory lock on the program folder itself: two starts on one folder must not apply the archive,
// or clear each other's temporary folder, at the same time. The system drops it when its holder is killed.
class FolderLock {
public:
    explicit FolderLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when another start held it for the whole wait.
    bool acquire(int waitMs)
    {
        // A folder that cannot be opened is reported by the steps that need it; a file system without
        // locks goes without.
        if (m_fd < 0)
            return true;
        QElapsedTimer waited;
        waited.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return true;
            if (waited.elapsed() >= waitMs)
                return false;
            ::usleep(20 * 1000);
        }
        return true;
    }

private:
    int m_fd = -1;
};

// A start killed while unpacking leaves its temporary folder behind, with or without the archive.
void removeStagingLeftovers(const ProgramFolder& folder)
{
    const QStringList leftovers =
        QDir(folder.path())
            .entryList({kStagingPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& leftover : leftovers)
        QDir(folder.path() + leftover).removeRecursively();
}

// rename() replaces an existing file in one step, read-only files included (only the folder's
// permissions count). Returns why it failed, or empty.
QString moveOver(const QString& from, const QString& to)
{
    if (const int failure = renameOver(from, to))
        return QString::fromLocal8Bit(std::strerror(failure));
    return {};
}


// A file as the system knows it: the same pair means the same file under whatever name.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;

    QString text() const { return QStringLiteral("%1:%2").arg(device).arg(inode); }
    static FileId fromText(const QString& text)
    {
        const QStringList parts = text.split(QLatin1Char(':'));
        return parts.size() == 2 ? FileId{parts[0].toULongLong(), parts[1].toULongLong()} : FileId{};
    }
};

// None for a path that names no file.
std::optional<FileId> fileId(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{quint64(st.st_dev), quint64(st.st_ino)};
}

bool sameFile(const QString& a, const QString& b)
{
    const auto first = fileId(a);
    return first && first == fileId(b);
}

// Where a second name of a file waits before it takes the name given: ".<name>-new" beside it.
QString pendingNameOf(const QString& path)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral("-new");
}

// 0, or the errno of the removal; a file that is not there is no failure.
int removeFile(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT ? 0 : errno;
}

// Gives from a second name, to, replacing what to named: the file stays one file, so a database of any
// size is kept without a copy. Returns 0 or errno.
int secondName(const QString& from, const QString& to)
{
    if (const int error = removeFile(to))
        return error;
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

// A copy of from as to, replacing it whole. The change log gets a copy, not a second name: a log
// written in place would change both. Copied in pieces: a country's log is large. Returns 0 or errno.
int copyOver(const QString& from, const QString& to)
{
    FileDescriptor in{::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        return errno;
    AtomicFile out(to);
    if (!out.open())
        return out.errorCode();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            return out.errorCode() ? out.errorCode() : EIO;
    }
    return out.commit() ? 0 : (out.errorCode() ? out.errorCode() : EIO);
}

// rename(2), which does nothing when the two names are one file already: the source then goes alone.
// Returns 0 or errno.
int moveName(const QString& from, const QString& to)
{
    if (sameFile(from, to))
        return removeFile(from);
    return renameOver(from, to);
}

std::optional<QJsonObject> readJournal(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // A journal is written whole or not at all; anything else is no journal of ours.
    return doc.isObject() ? std::optional<QJsonObject>(doc.object()) : std::nullopt;
}

// Returns 0 or errno.
int writeJournal(const QString& path, const QJsonObject& journal)
{
    return replaceFile(path, QJsonDocument(journal).toJson(QJsonDocument::Compact));
}

// Whether Data.dat is the file the journal names.
bool journalDatabaseInPlace(const QJsonObject& journal, const QString& databasePath)
{
    const FileId named = FileId::fromText(journal.value(QStringLiteral("database")).toString());
    return named != FileId{} && fileId(databasePath) == named;
}

// The end of an apply whose new database is in place (step 7, before the archive): the old database
// and its change log take their kept names. Each move is made only when its source is still there, so a
// kill part-way is finished by doing it again. Returns 0 or errno.
int keepPreviousEdition(const ProgramFolder& folder, const QJsonObject& journal)
{
    const QString previous = folder.file(QStringLiteral("Data.prev.dat"));
    const QString linked = pendingNameOf(previous);
    if (QFileInfo::exists(linked)) {
        if (const int error = moveName(linked, previous))
            return error;
    }
    const QString log = journal.value(QStringLiteral("log")).toString();
    if (!log.isEmpty()) {
        const QString previousLog = previousFileOf(log);
        if (!journal.value(QStringLiteral("hadLog")).toBool()) {
            // The edition before had no log: neither may the previous base have one.
            if (const int error = removeFile(previousLog))
                return error;
        } else if (QFileInfo::exists(pendingNameOf(previousLog))) {
            if (const int error = moveName(pendingNameOf(previousLog), previousLog))
                return error;
        }
        syncFolder(QFileInfo(log).path());
    }
    syncFolder(folder.path());
    return 0;
}

// An apply that stopped before its database was in place: the old change log gets its name back (the
// comparison may have written the new edition's over it), and the second names go. Returns 0 or errno.
int undoKeepingPreviousEdition(const ProgramFolder& folder, const QJsonObject& journal)
{
    if (const int error = removeFile(pendingNameOf(folder.file(QStringLiteral("Data.prev.dat")))))
        return error;
    const QString log = journal.value(QStringLiteral("log")).toString();
    if (log.isEmpty())
        return 0;
    const QString saved = pendingNameOf(previousFileOf(log));
    if (!journal.value(QStringLiteral("hadLog")).toBool()) {
        // There was no log before this apply: one the comparison wrote is of an edition never put in place.
        if (const int error = removeFile(log))
            return error;
    } else if (QFileInfo::exists(saved)) {
        if (const int error = moveName(saved, log))
            return error;
    }
    syncFolder(QFileInfo(log).path());
    return 0;
}

// The end of a rollback whose previous base is in place: the previous change log becomes the log, or
// no log stays when the previous base had none. Returns 0 or errno.
int finishRollback(const QJsonObject& journal)
{
    const QString log = journal.value(QStringLiteral("log")).toString();
    if (log.isEmpty())
        return 0;
    const QString previousLog = previousFileOf(log);
    int error = 0;
    if (!journal.value(QStringLiteral("hadLog")).toBool())
        error = removeFile(log);
    else if (QFileInfo::exists(previousLog))
        error = moveName(previousLog, log);
    syncFolder(QFileInfo(log).path());
    return error;
}

struct Settled {
    bool applyFinished = false;     // an apply had put its database in place; its end is now done
    bool archiveNotDeleted = false; // ... but the archive it came from cannot be deleted
};

// What a killed apply or rollback left, finished or undone; called with the folder's lock held, before
// anything else looks at the folder. A journal whose step fails here stays for the next time. The
// archive of an apply finished here is removed (unless another archive has taken its name since).
Settled settleInterrupted(const ProgramFolder& folder)
{
    // A journal's write killed part-way leaves its temporary file (see AtomicFile), never the journal.
    const QStringList halfWritten = QDir(folder.path()).entryList(
        {QLatin1Char('.') + kApplyJournal + QStringLiteral("-*.part"),
         QLatin1Char('.') + kRollbackJournal + QStringLiteral("-*.part")},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : halfWritten)
        removeFile(folder.path() + name);

    const QString databasePath = folder.file(kDatabaseName);
    const QString rollbackJournal = folder.path() + kRollbackJournal;
    if (const auto journal = readJournal(rollbackJournal)) {
        if (!journalDatabaseInPlace(*journal, databasePath) || finishRollback(*journal) == 0)
            removeFile(rollbackJournal);
    } else {
        removeFile(rollbackJournal);
    }

    const QString applyJournal = folder.path() + kApplyJournal;
    const auto journal = readJournal(applyJournal);
    if (!journal) {
        removeFile(applyJournal);
        return {};
    }
    if (!journalDatabaseInPlace(*journal, databasePath)) {
        if (undoKeepingPreviousEdition(folder, *journal) == 0)
            removeFile(applyJournal);
        return {};
    }
    // Until both are done the journal stays: the archive must not be applied again over its own database.
    const QString archive = folder.file(kArchiveName);
    const FileId applied = FileId::fromText(journal->value(QStringLiteral("archive")).toString());
    if (keepPreviousEdition(folder, *journal) != 0
        || (fileId(archive) == applied && !QFile::remove(archive) && QFileInfo::exists(archive)))
        return {true, QFileInfo::exists(archive)};
    removeFile(applyJournal);
    syncFolder(folder.path());
    return {true, false};
}

// Writes the banner counters of the database at from into db's rows, in one transaction. Each row takes
// those of the row with the same banner, address, rubric and priority (the columns the publisher sets);
// a row the other file lacks keeps its own. Returns why it failed, or empty.
QString carryCounters(Database& db, const QString& from)
{
    try {
        // The file is attached by its name as the engine takes it (UTF-8), not as the program's text.
        sqlite3_stmt* attach = nullptr;
        const QByteArray name = from.toUtf8();
        if (sqlite3_prepare_v2(db.handle(), "ATTACH DATABASE ?1 AS current", -1, &attach, nullptr) != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(db.handle()));
        sqlite3_bind_text(attach, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(attach);
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE)
            return QString::fromUtf8(sqlite3_errmsg(db.handle()));
        Transaction carry(db);
        db.execute(QStringLiteral(
            "UPDATE main.Banners_Tab AS p SET COUNTER = c.COUNTER, COUNTER1 = c.COUNTER1, "
            "COUNTER2 = c.COUNTER2 FROM (SELECT BANNER_NAME, ADDRESS_ID, ACTIVITY_ID, BANNER_PRIORITY, "
            "max(COUNTER) AS COUNTER, max(COUNTER1) AS COUNTER1, max(COUNTER2) AS COUNTER2 "
            "FROM current.Banners_Tab GROUP BY BANNER_NAME, ADDRESS_ID, ACTIVITY_ID, BANNER_PRIORITY) AS c "
            "WHERE c.BANNER_NAME IS p.BANNER_NAME AND c.ADDRESS_ID IS p.ADDRESS_ID "
            "AND c.ACTIVITY_ID IS p.ACTIVITY_ID AND c.BANNER_PRIORITY IS p.BANNER_PRIORITY"));
        carry.commit();
        db.execute(QStringLiteral("DETACH DATABASE current"));
    } catch (const DatabaseError& e) {
        return e.message();
    }
    return {};
}

void reach(const MovePoint& reached, const char* point)
{
    if (reached)
        reached(point);
}
// Why the signed edition's check stops the apply, or none when it passed or checked nothing.
std::optional<UpdateCause> editionCheckCause(const EditionCheck& check)
{
    switch (check.verdict) {
    case EditionCheck::Verdict::NotChecked:
    case EditionCheck::Verdict::Passed:
    case EditionCheck::Verdict::Installed:
        return std::nullopt;
    case EditionCheck::Verdict::Refused:
    case EditionCheck::Verdict::LocalFault:
        break;
    }
    UpdateCause why = because(check.verdict == EditionCheck::Verdict::Refused ? UpdateCauseKind::EditionRefused
                                                                             : UpdateCauseKind::EditionNotChecked,
                              check.detail);
    why.figure = check.problem;
    return why;
}

// Copies the settled Data.dat to target, byte for byte (the system's copy, which may share blocks).
QString copyDatabase(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.copy(to))
        return source.errorString();
    return {};
}

// A pending delta: see SignedUpdateHooks. Nothing installed changes before the one rename of Data.dat.
// The comparison for the change log. Its failure never stops the apply: it is told as the result's
// problems, an exception included.
QList<Problem<ComparisonProblem>> runComparison(const UpdateComparison& compare, const QString& oldDatabase,
                                                const QString& newDatabase)
{
    try {
        return compare(oldDatabase, newDatabase);
    } catch (const std::exception& e) {
        return {{ComparisonProblem::Failed, QString::fromLocal8Bit(e.what())}};
    } catch (...) {
        return {{ComparisonProblem::FailedOddly, {}}};
    }
}

UpdateApplyResult applyPendingDelta(const ProgramFolder& folder, const UpdateComparison& compare,
                                    const QString& changeLog, const SignedUpdateHooks& hooks)
{
    UpdateApplyResult result;
    result.archiveFound = true;
    const QString deltaPath = folder.file(kDeltaName);
    const QString manifestPath = folder.file(kManifestName);
    const QString databasePath = folder.file(kDatabaseName);
    // Done with the delta: it goes with its manifest; the mark of a refused delta goes when one applied.
    const auto removePending = [&] {
        const bool deleted = QFile::remove(deltaPath) || !QFileInfo::exists(deltaPath);
        QFile::remove(manifestPath);
        return deleted;
    };
    // A refused delta is deleted, and the next download takes the full archive.
    const auto refuse = [&](UpdateCause why) {
        const bool deleted = removePending();
        QFile mark(folder.file(kRefusedDeltaMark));
        if (mark.open(QIODevice::WriteOnly))
            mark.close();
        result.problem = Problem<UpdateApplyProblem>{
            deleted ? UpdateApplyProblem::Refused : UpdateApplyProblem::RefusedNotDeleted, why.detail};
        result.cause = std::move(why);
        return result;
    };
    const auto keep = [&](UpdateCause why) {
        result.problem = Problem<UpdateApplyProblem>{UpdateApplyProblem::Kept, why.detail};
        result.cause = std::move(why);
        return result;
    };
    const auto stopFor = [&](const EditionCheck& check, UpdateCause why) {
        return check.verdict == EditionCheck::Verdict::LocalFault ? keep(std::move(why)) : refuse(std::move(why));
    };
    const auto applied = [&] {
        result.databaseReplaced = true;
        result.applied = UpdateForm::Delta;
        if (!removePending())
            result.problem = Problem<UpdateApplyProblem>{UpdateApplyProblem::ArchiveNotDeleted, {}};
        QFile::remove(folder.file(kRefusedDeltaMark));
        return result;
    };

    if (hooks.vouch) {
        const EditionCheck vouch = hooks.vouch(UpdateForm::Delta, deltaPath, manifestPath);
        if (auto why = editionCheckCause(vouch))
            return stopFor(vouch, std::move(*why));
    }
    if (!QFileInfo(databasePath).isFile())
        return refuse(because(UpdateCauseKind::NoDatabase));

    QTemporaryDir staging(folder.path() + kStagingPrefix + QStringLiteral("XXXXXX"));
    if (!staging.isValid())
        return keep(atPath(UpdateCauseKind::NoStagingFolder, folder.path(), staging.errorString()));
    const QString copy = staging.filePath(kUpdateName);
    {
        // Settled first, so the copy holds what the engine would read, with no journal of it elsewhere.
        OldDatabaseLock oldDatabase;
        if (auto why = oldDatabase.settle(databasePath))
            return keep(std::move(*why));
        if (const QString why = copyDatabase(databasePath, copy); !why.isEmpty())
            return keep(because(UpdateCauseKind::EntryNotUnpacked, why));
    }

    const EditionCheck delta = hooks.applyDelta(copy, deltaPath, manifestPath);
    if (delta.verdict == EditionCheck::Verdict::Installed)
        return applied();
    if (auto why = editionCheckCause(delta))
        return stopFor(delta, std::move(*why));
    if (delta.verdict != EditionCheck::Verdict::Passed)
        return refuse(because(UpdateCauseKind::EditionRefused));

    // The rows are the target's by their digest; the file's structure and the schema are checked still,
    // and the banners it names must be among the installed pictures, as a delta brings none.
    if (auto why = updateDatabaseProblem(copy, true))
        return refuse(std::move(*why));
    try {
        Database candidate(copy, Database::Access::ReadOnly);
        if (const QString why = bannerSetProblem(candidate, folder); !why.isEmpty())
            return refuse(because(UpdateCauseKind::NotADirectory, why));
    } catch (const DatabaseError& e) {
        return refuse(because(UpdateCauseKind::DatabaseDamaged, e.message()));
    }

    if (compare)
        result.comparisonProblems = runComparison(compare, databasePath, copy);
    OldDatabaseLock oldDatabase;
    if (auto why = oldDatabase.settle(databasePath))
        return keep(std::move(*why));
    // A delta keeps no step back: a base an earlier full update kept would be two editions back once
    // the delta is in place, so it goes first rather than be offered as the previous one.
    const QString keptLog = changeLog.isEmpty() ? QString() : previousFileOf(changeLog);
    for (const QString& kept : {previousFileOf(databasePath), keptLog}) {
        if (kept.isEmpty())
            continue;
        if (const int error = removeFile(kept))
            return keep(
                atPath(UpdateCauseKind::PreviousNotKept, QFileInfo(kept).fileName(), systemReason(error)));
    }
    syncFolder(folder.path());
    if (const QString why = moveOver(copy, databasePath); !why.isEmpty())
        return keep(because(UpdateCauseKind::DatabaseNotPutInPlace, why));
    syncFolder(folder.path());
    return applied();
}

} // namespace

QString previousFileOf(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString kept = dot > 0 ? name.left(dot) + QStringLiteral(".prev") + name.mid(dot)
                                 : name + QStringLiteral(".prev");
    return path.left(path.size() - name.size()) + kept;
}

bool previousDatabaseKept(const ProgramFolder& folder)
{
    const QString previous = folder.file(QStringLiteral("Data.prev.dat"));
    return QFileInfo(previous).isFile() && !sameFile(previous, folder.file(kDatabaseName));
}

RollbackResult rollbackUpdate(const ProgramFolder& folder, const QString& changeLog, const MovePoint& reached)
{
    RollbackResult result;
    const auto refuse = [&](RollbackProblem kind, QString detail = {}) {
        result.problem = Problem<RollbackProblem>{kind, std::move(detail)};
        return result;
    };
    if (folder.installed())
        return refuse(RollbackProblem::FolderInstalled);
    FolderLock lock(folder.path());
    if (!lock.acquire(30 * 1000))
        return refuse(RollbackProblem::Busy);
    // An apply or a rollback killed part-way is finished or undone first, so the files below are those
    // of one edition and the one before.
    settleInterrupted(folder);
    removeStagingLeftovers(folder);

    const QString databasePath = folder.file(kDatabaseName);
    const QString previous = folder.file(QStringLiteral("Data.prev.dat"));
    if (!QFileInfo(previous).isFile() || sameFile(previous, databasePath))
        return refuse(RollbackProblem::NoPreviousBase);
    if (!folderWritable(folder.path()))
        return refuse(RollbackProblem::FolderNotWritable);

    // The previous base, settled and given the counters in one transaction, and closed again: a kill
    // part-way leaves its journal, which the next rollback's opening plays back before anything is moved.
    try {
        Database kept(previous);
        if (kept.isReadOnly())
            return refuse(RollbackProblem::FolderNotWritable);
        kept.execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
        if (const QString why = directorySchemaProblem(kept); !why.isEmpty())
            return refuse(RollbackProblem::PreviousUnusable, why);
        // Without a current Data.dat there are no counters to carry, and the base only comes back.
        if (QFileInfo(databasePath).isFile()) {
            if (const QString why = carryCounters(kept, databasePath); !why.isEmpty())
                return refuse(RollbackProblem::CountersNotCarried, why);
        }
    } catch (const DatabaseError& e) {
        return refuse(RollbackProblem::PreviousUnusable, e.message());
    }
    reach(reached, "counters carried");

    OldDatabaseLock current;
    if (auto why = current.settle(databasePath))
        return refuse(RollbackProblem::NotSettled, why->detail.isEmpty() ? why->path : why->detail);

    const QString journalPath = folder.path() + kRollbackJournal;
    QJsonObject journal{{QStringLiteral("database"), fileId(previous).value_or(FileId{}).text()}};
    if (!changeLog.isEmpty()) {
        journal.insert(QStringLiteral("log"), changeLog);
        journal.insert(QStringLiteral("hadLog"), QFileInfo(previousFileOf(changeLog)).isFile());
    }
    if (const int error = writeJournal(journalPath, journal))
        return refuse(RollbackProblem::JournalNotWritten, systemReason(error));
    reach(reached, "journal written");

    // The one step that changes the base: until it, the current one is in place; after it, the previous.
    if (const int error = renameOver(previous, databasePath)) {
        removeFile(journalPath);
        return refuse(RollbackProblem::NotPutBack, systemReason(error));
    }
    syncFolder(folder.path());
    result.rolledBack = true;
    reach(reached, "database put back");

    // What fails from here is finished by the next start or rollback, which finds the journal.
    if (finishRollback(journal) == 0) {
        reach(reached, "change log put back");
        removeFile(journalPath);
        syncFolder(folder.path());
    }
    return result;
}

std::optional<UpdateCause> updateArchiveProblem(const QByteArray& archiveBytes, const UpdateLimits& limits)
{
    ZipArchive archive;
    if (Step step = openArchiveBytes(archiveBytes, archive); !step.done())
        return step.why;
    QList<Entry> entries;
    if (Step step = checkEntries(archive.get(), limits, entries); !step.done())
        return step.why;
    return std::nullopt;
}

UpdateApplyResult applyPendingUpdate(const ProgramFolder& folder)
{
    return applyPendingUpdate(folder, {});
}

UpdateApplyResult applyPendingUpdate(const ProgramFolder& folder, const UpdateLimits& limits)
{
    return applyPendingUpdate(folder, limits, {});
}

QString pendingDeltaName() { return kDeltaName; }
QString pendingManifestName() { return kManifestName; }
QString refusedDeltaMarkName() { return kRefusedDeltaMark; }

UpdateApplyResult applyPendingUpdate(const ProgramFolder& folder, const UpdateLimits& limits,
                                     const UpdateComparison& compare, const UpdateFilesCheck& checkFiles,
                                     const QString& changeLog, const SignedUpdateHooks& signedHooks)
{
    UpdateApplyResult result;
    FolderLock lock(folder.path());
    const bool locked = lock.acquire(30 * 1000);
    if (!locked) {
        if (QFileInfo::exists(folder.file(kArchiveName)))
            result.problem = Problem<UpdateApplyProblem>{UpdateApplyProblem::AnotherStartApplying, {}};
        result.archiveFound = result.problem.has_value();
        return result;
    }
    // A start killed after its database was in place ends here; its archive is not applied again.
    const Settled settled = settleInterrupted(folder);
    removeStagingLeftovers(folder);
    // Looked for once the lock is held: a start that held it before may have applied the archive.
    const QString archivePath = folder.file(kArchiveName);
    result.archiveFound = settled.applyFinished || QFileInfo::exists(archivePath);
    result.databaseReplaced = settled.applyFinished;
    if (settled.archiveNotDeleted) {
        result.problem = Problem<UpdateApplyProblem>{UpdateApplyProblem::ArchiveNotDeleted, {}};
        return result;
    }
    if (!QFileInfo::exists(archivePath)) {
        if (settled.applyFinished)
            return result;
        if (signedHooks.applyDelta && QFileInfo::exists(folder.file(kDeltaName)))
            return applyPendingDelta(folder, compare, changeLog, signedHooks);
        // A manifest with nothing beside it is left by a start killed after its file was done with.
        if (!QFileInfo::exists(folder.file(kDeltaName)))
            QFile::remove(folder.file(kManifestName));
        return result;
    }

    // A refused archive is deleted: it would be refused again at every start. Its manifest goes with it.
    const auto refuse = [&](UpdateCause why) {
        const bool deleted = QFile::remove(archivePath) || !QFileInfo::exists(archivePath);
        QFile::remove(folder.file(kManifestName));
        result.problem = Problem<UpdateApplyProblem>{
            deleted ? UpdateApplyProblem::Refused : UpdateApplyProblem::RefusedNotDeleted, why.detail};
        result.cause = std::move(why);
        return result;
    };
    // A failure of this machine (a full disk, a missing permission) is not the archive's fault: the
    // archive is kept, so the next start tries again.
    const auto keep = [&](UpdateCause why) {
        result.problem = Problem<UpdateApplyProblem>{UpdateApplyProblem::Kept, why.detail};
        result.cause = std::move(why);
        return result;
    };
    const auto stop = [&](const Step& step) {
        return step.kind == Step::ArchiveFault ? refuse(step.why) : keep(step.why);
    };

    const EditionCheck vouch = signedHooks.vouch
                                   ? signedHooks.vouch(UpdateForm::Full, archivePath, folder.file(kManifestName))
                                   : EditionCheck{};
    if (auto why = editionCheckCause(vouch))
        return vouch.verdict == EditionCheck::Verdict::LocalFault ? keep(std::move(*why)) : refuse(std::move(*why));
    const bool vouched = vouch.verdict == EditionCheck::Verdict::Passed;
    UpdateLimits archiveLimits = limits;
    if (vouched)
        archiveLimits.maxUnpackedBytes = qMax(limits.maxUnpackedBytes, limits.maxVouchedUnpackedBytes);

    ZipArchive archive;
    QList<Entry> entries;
    if (Step step = openArchive(archivePath, archive); !step.done())
        return stop(step);
    if (Step step = checkEntries(archive.get(), archiveLimits, entries); !step.done())
        return stop(step);
    // One listing per folder for all the names the apply resolves; see FolderLookup.
    FolderLookup lookup(folder);
    if (Step step = checkPlacement(entries, lookup, folder.path()); !step.done())
        return stop(step);

    planTargets(entries, lookup, folder.path());
    const bool hasDatabase = std::any_of(entries.cbegin(), entries.cend(), [](const Entry& entry) {
        return entry.kind == EntryKind::Database;
    });
    if (!hasDatabase)
        return refuse(because(UpdateCauseKind::NoDatabase));

    // Inside the program folder, so every move into place is a rename on one file system.
    QTemporaryDir staging(folder.path() + kStagingPrefix + QStringLiteral("XXXXXX"));
    if (!staging.isValid())
        return keep(atPath(UpdateCauseKind::NoStagingFolder, folder.path(), staging.errorString()));
    const QString stagedRoot = staging.path() + QLatin1Char('/') + kStagedFiles;
    const QString stagedDatabase = staging.filePath(kUpdateName);

    QStringList stagedFiles;
    for (const Entry& entry : std::as_const(entries)) {
        if (entry.kind == EntryKind::Database) {
            if (Step step = unpackEntry(archive.get(), entry, stagedDatabase, true); !step.done())
                return stop(step);
            continue;
        }
        const QString staged = stagedRoot + entry.target;
        const QString stagedFolder = entry.kind == EntryKind::Folder ? staged : QFileInfo(staged).path();
        if (!QDir().mkpath(stagedFolder))
            return keep(atPath(UpdateCauseKind::NoStagingFolderFor, entry.relative));
        if (entry.kind == EntryKind::DataFile) {
            if (Step step = unpackEntry(archive.get(), entry, staged, false); !step.done())
                return stop(step);
            stagedFiles.append(entry.target);
        }
    }
    archive.reset();

    // Everything unpacked is checked before any of it replaces an installed file: a refusal leaves the
    // installation as it was.
    if (auto why = updateDatabaseProblem(stagedDatabase, vouched))
        return refuse(std::move(*why));
    if (checkFiles) {
        if (Step step = linkCompanions(entries, folder.path(), stagedRoot); !step.done())
            return stop(step);
        QString why;
        try {
            why = checkFiles(StagedUpdateFiles{stagedRoot, stagedFiles});
        } catch (const std::bad_alloc&) {
            return keep(because(UpdateCauseKind::OutOfMemory));
        } catch (const std::exception& e) {
            why = QString::fromLocal8Bit(e.what());
        } catch (...) {
            return refuse(because(UpdateCauseKind::DataFilesCheckFailed));
        }
        if (!why.isEmpty()) {
            // Readers name the files they read by their staged paths; the user knows them as installed.
            why.replace(stagedRoot, QString());
            return refuse(because(UpdateCauseKind::DataFilesUnusable, why));
        }
    }

    const QString databasePath = folder.file(kDatabaseName);
    // The log the comparison is about to replace is the old database's: it is given a second name to be
    // kept under, and the journal names the new database's file, before the comparison writes.
    const QString journalPath = folder.path() + kApplyJournal;
    QJsonObject journal{{QStringLiteral("database"), fileId(stagedDatabase).value_or(FileId{}).text()},
                        {QStringLiteral("archive"), fileId(archivePath).value_or(FileId{}).text()}};
    if (!changeLog.isEmpty()) {
        const bool hadLog = QFileInfo(changeLog).isFile();
        if (hadLog) {
            if (const int error = copyOver(changeLog, pendingNameOf(previousFileOf(changeLog))))
                return keep(atPath(UpdateCauseKind::PreviousNotKept, QFileInfo(changeLog).fileName(),
                                   systemReason(error)));
        }
        journal.insert(QStringLiteral("log"), changeLog);
        journal.insert(QStringLiteral("hadLog"), hadLog);
    }
    if (const int error = writeJournal(journalPath, journal)) {
        removeFile(pendingNameOf(previousFileOf(changeLog)));
        return keep(atPath(UpdateCauseKind::PreviousNotKept, kApplyJournal, systemReason(error)));
    }
    // From here on a failure also gives the old log its name back, as the next start would.
    const auto abandon = [&](UpdateCause why) {
        if (undoKeepingPreviousEdition(folder, journal) == 0)
            removeFile(journalPath);
        return keep(std::move(why));
    };
    reach(limits.reached, "journal written");

    // Before the old database is locked for the rename: the comparison reads it on its own connections.
    // It changes nothing in the program folder, so every kill still finds the archive.
    if (compare && QFileInfo(databasePath).isFile())
        result.comparisonProblems = runComparison(compare, databasePath, stagedDatabase);
    // Settled before anything is moved, so a database that cannot be settled leaves everything as it was.
    OldDatabaseLock oldDatabase;
    if (auto why = oldDatabase.settle(databasePath))
        return abandon(std::move(*why));

    // The data files first: the old database works with them, and a start killed among these renames
    // finds the archive and applies it again.
    for (const Entry& entry : std::as_const(entries)) {
        if (entry.kind == EntryKind::Database)
            continue;
        const QString target = folder.path() + entry.target;
        const QString targetFolder = entry.kind == EntryKind::Folder ? target : QFileInfo(target).path();
        if (!QDir().mkpath(targetFolder))
            return abandon(atPath(UpdateCauseKind::NoFolderFor, entry.relative));
        if (entry.kind == EntryKind::DataFile) {
            if (const QString why = moveOver(stagedRoot + entry.target, target); !why.isEmpty())
                return abandon(atPath(UpdateCauseKind::NotPutInPlace, entry.relative, why));
        }
    }
    reach(limits.reached, "data files in place");
    // The old database keeps a second name through the rename below, so it stays without being copied.
    // A file system without hard links keeps no step back rather than a wrong one.
    const QString previous = folder.file(QStringLiteral("Data.prev.dat"));
    if (QFileInfo(databasePath).isFile()) {
        if (const int error = secondName(databasePath, pendingNameOf(previous))) {
            const bool noLinks = error == EPERM || error == ENOTSUP || error == EMLINK || error == EXDEV;
            if (const int removal = noLinks ? removeFile(previous) : error)
                return abandon(atPath(UpdateCauseKind::PreviousNotKept, kDatabaseName, systemReason(removal)));
        }
    }
    reach(limits.reached, "old database linked");
    // One rename replaces Data.dat, so there is no moment without a directory database.
    if (const QString why = moveOver(stagedDatabase, databasePath); !why.isEmpty())
        return abandon(because(UpdateCauseKind::DatabaseNotPutInPlace, why));
    syncFolder(folder.path());
    result.databaseReplaced = true;
    reach(limits.reached, "database put in place");

    result.applied = UpdateForm::Full;

    // What fails from here is finished by the next start, which finds the journal.
    if (keepPreviousEdition(folder, journal) != 0)
        return result;
    reach(limits.reached, "previous edition kept");
    // Only now is the archive done with: every step before left it for the next start. The manifest goes
    // after it, then a delta an earlier download left and the mark of a refused one: the full edition is
    // in place.
    if (!QFile::remove(archivePath) && QFileInfo::exists(archivePath)) {
        result.problem = Problem<UpdateApplyProblem>{UpdateApplyProblem::ArchiveNotDeleted, {}};
        return result;
    }
    for (const QString& name : {kManifestName, kDeltaName, kRefusedDeltaMark})
        QFile::remove(folder.file(name));
    reach(limits.reached, "archive removed");
    removeFile(journalPath);
    syncFolder(folder.path());
    return result;
}

} // namespace tl
