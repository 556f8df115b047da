// Replacing a file: a writer killed at any moment or stopped by a full disk leaves the old file or the
// whole new one, and the replaced file's modes are kept.
#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tl;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes through the device in pieces, as a writer that streams its content does; false at the first
// write that is refused.
bool writeInPieces(AtomicFile& file, const QByteArray& bytes, qsizetype piece = 4096)
{
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const QByteArray part = bytes.mid(at, piece);
        if (file.write(part) != part.size())
            return false;
    }
    return true;
}

mode_t modesOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The child replaces the file with one content after the other, in pieces, without end; killed at
    // random moments it leaves one of them whole each time, never a mixture or a cut one.
    void aWriterKilledAtAnyMomentLeavesTheOldOrTheNew()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("state.bin"));
        const QByteArray contents[2] = {QByteArray(300 * 1024, 'a'), QByteArray(700 * 1024, 'b')};
        QCOMPARE(replaceFile(target, contents[0]), 0);
        auto* random = QRandomGenerator::global();
        for (int round = 0; round < 20; ++round) {
            int ready[2];
            QCOMPARE(pipe(ready), 0);
            const pid_t child = fork();
            if (child == 0) {
                ::close(ready[0]);
                for (int n = 1;; ++n) {
                    AtomicFile file(target);
                    if (!file.open() || !writeInPieces(file, contents[n % 2]))
                        _exit(1);
                    if (n == 1) {
                        const char byte = 1;
                        if (::write(ready[1], &byte, 1) != 1)
                            _exit(1);
                    }
                    if (!file.commit())
                        _exit(1);
                }
            }
            ::close(ready[1]);
            char byte = 0;
            QCOMPARE(::read(ready[0], &byte, 1), 1);
            ::close(ready[0]);
            QTest::qSleep(random->bounded(25));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            QVERIFY2(WIFSIGNALED(status), "the writer stopped before it was killed");
            const QByteArray now = readAll(target);
            QVERIFY2(now == contents[0] || now == contents[1],
                     qPrintable(QStringLiteral("round %1 left %2 bytes").arg(round).arg(now.size())));
        }
    }

    // Killed with its new content half written and not committed: the old file stays.
    void aWriterKilledBeforeItsCommitLeavesTheOld()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("state.bin"));
        QCOMPARE(replaceFile(target, "old"), 0);
        int ready[2];
        QCOMPARE(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            AtomicFile file(target);
            const char byte = 1;
            if (file.open() && writeInPieces(file, QByteArray(64 * 1024, 'n')) &&
                ::write(ready[1], &byte, 1) == 1)
                pause();
            _exit(1);
        }
        ::close(ready[1]);
        char byte = 0;
        QCOMPARE(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        QCOMPARE(readAll(target), QByteArray("old"));
    }

    // A disk that fills up part-way: the write that comes up short is refused, the commit refuses too,
    // and the old file stays whole with no temporary file beside it. A file size limit stands in for a
    // full disk everywhere; a small tmpfs is the real one where it can be mounted.
    void aFullDiskCancelsAndKeepsTheOld_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::addColumn<int>("error");
        QTest::newRow("file size limit") << false << EFBIG;
        QTest::newRow("full tmpfs") << true << ENOSPC;
    }

    void aFullDiskCancelsAndKeepsTheOld()
    {
        QFETCH(bool, tmpfs);
        QFETCH(int, error);
        QTemporaryDir dir;
        QString folder = dir.path();
        if (tmpfs) {
            folder = dir.filePath(QStringLiteral("small"));
            QVERIFY(QDir().mkpath(folder));
            if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
                QSKIP("a tmpfs cannot be mounted here");
        }
        const QString target = folder + QStringLiteral("/state.bin");
        const QByteArray old(16 * 1024, 'o');
        QCOMPARE(replaceFile(target, old), 0);

        struct sigaction ignore {}, saved {};
        ignore.sa_handler = SIG_IGN;
        rlimit limit{}, savedLimit{};
        if (!tmpfs) {
            QCOMPARE(sigaction(SIGXFSZ, &ignore, &saved), 0);
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
            limit = savedLimit;
            limit.rlim_cur = 10000;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        bool written = false, committed = false, writeAfter = true;
        int code = 0;
        {
            AtomicFile file(target);
            if (file.open()) {
                written = writeInPieces(file, QByteArray(256 * 1024, 'n'), 3000);
                writeAfter = file.write("x", 1) == 1;
                committed = file.commit();
            }
            code = file.errorCode();
        }
        const int direct = replaceFile(target, QByteArray(256 * 1024, 'd'));
        if (!tmpfs) {
            setrlimit(RLIMIT_FSIZE, &savedLimit);
            sigaction(SIGXFSZ, &saved, nullptr);
        }
        const QByteArray now = readAll(target);
        const QStringList left = filesIn(folder);
        if (tmpfs)
            ::umount(QFile::encodeName(folder).constData());

        QVERIFY(!written);
        QVERIFY2(!writeAfter, "a write after a short one must be refused too");
        QVERIFY(!committed);
        QCOMPARE(code, error);
        QCOMPARE(direct, error);
        QCOMPARE(now, old);
        QCOMPARE(left, QStringList{QStringLiteral("state.bin")});
    }

    // A replaced file keeps its modes (a read-only export stays read-only), a new one gets the umask's,
    // and a writer that names its modes gets them either way.
    void theModesOfTheFilePutInPlace_data()
    {
        QTest::addColumn<int>("before"); // -1: no file yet
        QTest::addColumn<int>("asked");  // -1: none asked
        QTest::addColumn<int>("after");
        QTest::newRow("a new file gets what the umask leaves") << -1 << -1 << (0666 & ~022);
        QTest::newRow("a replaced file keeps its own") << 0640 << -1 << 0640;
        QTest::newRow("a read-only file stays read-only") << 0444 << -1 << 0444;
        QTest::newRow("asked modes for a new file") << -1 << 0644 << 0644;
        QTest::newRow("asked modes over a replaced file") << 0600 << 0644 << 0644;
    }

    void theModesOfTheFilePutInPlace()
    {
        QFETCH(int, before);
        QFETCH(int, asked);
        QFETCH(int, after);
        const mode_t mask = ::umask(022);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        if (before >= 0) {
            QCOMPARE(replaceFile(target, "old"), 0);
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(before)), 0);
        }
        const int result =
            replaceFile(target, "new", asked >= 0 ? std::optional<mode_t>(asked) : std::nullopt);
        ::umask(mask);
        QCOMPARE(result, 0);
        QCOMPARE(readAll(target), QByteArray("new"));
        QCOMPARE(int(modesOf(target)), after);
    }

    // A target that cannot be written: the system's reason, and nothing is left behind.
    void refusedTargets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        QTest::newRow("a folder") << QStringLiteral("folder") << EISDIR;
        QTest::newRow("in a missing folder") << QStringLiteral("missing/out.txt") << ENOENT;
    }

    void refusedTargets()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        AtomicFile file(dir.filePath(name));
        QVERIFY(!file.open());
        QCOMPARE(file.errorCode(), error);
        QVERIFY(!file.errorString().isEmpty());
        QCOMPARE(replaceFile(dir.filePath(name), "x"), error);
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    // Dropped or cancelled before its commit, the file leaves the target as it was and no temporary.
    void uncommittedLeavesTheTargetAlone()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("kept.txt"));
        QCOMPARE(replaceFile(target, "old"), 0);
        {
            AtomicFile dropped(target);
            QVERIFY(dropped.open());
            QCOMPARE(dropped.write("new"), qint64(3));
        }
        AtomicFile cancelled(target);
        QVERIFY(cancelled.open());
        QCOMPARE(cancelled.write("new"), qint64(3));
        cancelled.cancel();
        QVERIFY(!cancelled.commit());
        QCOMPARE(readAll(target), QByteArray("old"));
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("kept.txt")});
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
