/*
 * Copies a city's Data.dat and edits the copy firm by firm in one transaction, then packs the
 * result. For each firm of the old list, numbers drawn from the seed choose which of the prepared
 * statements run, so the order of the draws is part of the result. Db owns the SQLite connection
 * and ForEach keeps one compiled statement to run again with new ids. The connection has to be
 * closed before packing, which reads the edited file for the archive and the delta and signs a
 * manifest of both.
 */
#include "NextEdition.h"

#include "Bytes.h"
#include "DemoKey.h"
#include "Files.h"
#include "Random.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "edition/Manifest.h"
#include "edition/RowDelta.h"
#include "edition/UpdateArchive.h"

#include <sqlite3.h>

#include <initializer_list>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace tl::demo {
namespace {

// The share of firms, in a thousand, that each change touches.
constexpr int kClosedPerMille = 30;
// Closing is decided by the roll that also picks the renamed firm; this share and the three below
// each get a draw of their own, so one surviving firm can be moved, renumbered and given new
// contacts in the same pass.
constexpr int kMovedPerMille = 30;
constexpr int kRenumberedPerMille = 40;
constexpr int kContactsPerMille = 10;
constexpr int kAddedPerMille = 20;

std::runtime_error failure(const QString& what)
{
    return std::runtime_error(what.toStdString());
}

// Owns one SQLite connection. It cannot be copied, because two owners would close the same handle
// twice.
class Db {
public:
    explicit Db(const QString& path)
    {
        // Without SQLITE_OPEN_CREATE a missing file is an error here, not a new empty database.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // The message belongs to the handle, so it is copied before the close. The close is
            // needed here because a constructor that throws never gets its destructor run.
            const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            throw failure(QStringLiteral("cannot open %1: %2").arg(path, why));
        }
    }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The text is SQLite's own allocation: copy it first, then release it with
            // sqlite3_free.
            const QString why = QString::fromUtf8(error ? error : "unknown error");
            sqlite3_free(error);
            throw failure(QStringLiteral("the next edition cannot be written: %1").arg(why));
        }
    }
    // Every value of the first column of a query of integers.
    std::vector<long long> integers(const char* sql)
    {
        std::vector<long long> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw failure(QString::fromUtf8(sqlite3_errmsg(m_db)));
        while (sqlite3_step(st) == SQLITE_ROW)
            out.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return out;
    }
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// One statement run for many ids: "?" is each id in turn.
class ForEach {
public:
    // Compiles the SQL once. A ForEach must be destroyed before its Db, since sqlite3_close
    // refuses a connection that still has unfinalized statements; declaring it after the Db in the
    // same block ensures that.
    ForEach(Db& db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db.handle(), sql, -1, &m_st, nullptr) != SQLITE_OK)
            throw failure(QString::fromUtf8(sqlite3_errmsg(db.handle())));
    }
    ~ForEach() { sqlite3_finalize(m_st); }
    ForEach(const ForEach&) = delete;
    ForEach& operator=(const ForEach&) = delete;

    // Binds the integers to ?1, ?2, ... and the text, when given, to the parameter after them.
    void run(std::initializer_list<long long> values, const Bytes* text = nullptr)
    {
        // SQLite rejects new bindings on a statement that has been stepped and not reset, so the
        // reset comes before the binds.
        sqlite3_reset(m_st);
        int index = 0;
        for (const long long v : values)
            sqlite3_bind_int64(m_st, ++index, v);
        // The text takes the next index after the integers: run({id, firm}, &suffix) binds the
        // suffix to ?3. SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer need
        // not outlive the call.
        if (text)
            sqlite3_bind_text(m_st, ++index, text->data(), int(text->size()), SQLITE_TRANSIENT);
        // A statement that matches no rows also ends in SQLITE_DONE, so a firm without e-mail, for
        // example, is no error.
        if (sqlite3_step(m_st) != SQLITE_DONE)
            throw failure(QString::fromUtf8(sqlite3_errmsg(m_db.handle())));
    }

private:
    Db& m_db;
    sqlite3_stmt* m_st = nullptr;
};

} // namespace

namespace {

// The archive, the delta and the signed manifest of the next edition, as telmaris-edition packs them.
void packSigned(const QString& oldDatabase, NextEditionSummary& summary, const QString& outDir)
{
    const auto fail = [](const Problem<EditionProblem>& problem) {
        return failure(QStringLiteral("the next edition cannot be packed (%1)").arg(problem.detail));
    };
    if (EditionOutcome problem = edition::writeUpdateArchive(summary.database, {}, summary.archive))
        throw fail(*problem);
    // Compares the untouched Data.dat with the edited copy; the digests of both ends go into the
    // manifest below.
    const edition::DeltaResult delta = edition::writeDelta(oldDatabase, summary.database, summary.delta);
    if (delta.problem)
        throw fail(*delta.problem);
    edition::EditionManifest manifest;
    manifest.edition = QStringLiteral("next");
    manifest.baseEdition = QStringLiteral("demo");
    manifest.contentDigest = delta.summary.targetDigest;
    manifest.baseDigest = delta.summary.baseDigest;
    // emplace() creates the manifest's delta entry while this list is built. The pointers lead
    // into the manifest itself, so the loop fills both entries in place.
    for (auto [path, file] : {std::pair{summary.archive, &manifest.full}, std::pair{summary.delta, &manifest.delta.emplace()}}) {
        file->name = QFileInfo(path).fileName();
        file->size = QFileInfo(path).size();
        file->sha256 = edition::fileSha256(path);
        if (file->sha256.isEmpty())
            throw failure(QStringLiteral("cannot read %1").arg(path));
    }
    const edition::KeyPair key = demoKeyPair();
    // Signing comes last because the signature has to cover the final names, sizes and hashes. The
    // public key written next is from the same pair.
    writeFile(summary.manifest, edition::signedManifest(manifest, key.secretKey));
    writeFile(QDir(outDir).filePath(QStringLiteral("public.key")), key.publicKey.toBase64() + '\n');
}

} // namespace

NextEditionSummary makeNextEdition(const QString& fromDir, const QString& outDir, quint32 seed)
{
    const QString source = QDir(fromDir).filePath(QStringLiteral("Data.dat"));
    if (!QFileInfo(source).isFile())
        throw failure(QStringLiteral("%1 has no Data.dat").arg(fromDir));
    if (!QDir().mkpath(outDir))
        throw failure(QStringLiteral("cannot create %1").arg(outDir));
    NextEditionSummary summary;
    summary.database = QDir(outDir).filePath(QStringLiteral("Data_Update.dat"));
    summary.archive = QDir(outDir).filePath(QStringLiteral("Data_Update.zip"));
    summary.delta = QDir(outDir).filePath(QStringLiteral("Data_Update.delta"));
    summary.manifest = QDir(outDir).filePath(edition::kManifestName);
    // QFile::copy does not overwrite, so the result of an earlier run has to go first.
    QFile::remove(summary.database);
    if (!QFile::copy(source, summary.database))
        throw failure(QStringLiteral("cannot copy %1 to %2").arg(source, summary.database));
    // The copy inherits the permissions of Data.dat; a read-only source would otherwise give a
    // file that cannot be opened for writing.
    QFile::setPermissions(summary.database, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);

    {
        Db db(summary.database);
        // One transaction spares a commit for every statement, and an exception before COMMIT
        // leaves the edits rolled back when the connection closes.
        db.exec("BEGIN");
        // Advertisers keep their firms: a banner needs its address.
        const std::vector<long long> advertisers = db.integers(
            "SELECT DISTINCT a.FIRM_ID FROM ADDRESS a JOIN Banners_Tab b ON b.ADDRESS_ID = a.ID ORDER BY 1");
        // The ascending order matters twice: back() below is the highest id, and the advertiser
        // cursor moves in step with this list. Firms added later are not in it, so they are never
        // changed themselves.
        const std::vector<long long> firms = db.integers("SELECT ID FROM FIRM ORDER BY ID");
        const std::vector<long long> streets = db.integers("SELECT ID FROM STREET ORDER BY ID");
        long long nextFirm = firms.empty() ? 1 : firms.back() + 1;
        // MAX over an empty table gives one NULL row, which is read as 0, so the first address
        // would get id 1.
        const std::vector<long long> addressIds = db.integers("SELECT MAX(ID) FROM ADDRESS");
        long long nextAddress = (addressIds.empty() ? 0 : addressIds.front()) + 1;

        ForEach closeFirm(db, "DELETE FROM FIRM WHERE ID = ?");
        ForEach closeRest(db, "DELETE FROM ADDRESS_ACTIVITY WHERE ADDRESS_ID IN (SELECT ID FROM ADDRESS WHERE FIRM_ID = ?)");
        ForEach closePhones(db, "DELETE FROM Phone WHERE ADDRESS_ID IN (SELECT ID FROM ADDRESS WHERE FIRM_ID = ?)");
        ForEach closeAddresses(db, "DELETE FROM ADDRESS WHERE FIRM_ID = ?");
        ForEach closeMail(db, "DELETE FROM EMAIL WHERE FIRM_ID = ?");
        ForEach closeSite(db, "DELETE FROM WWW WHERE FIRM_ID = ?");
        ForEach closeFullName(db, "DELETE FROM FIRM_FULL_NAME WHERE FIRM_ID = ?");
        // Only the firm's address with the lowest id moves, and its row id stays, so rows that
        // refer to it still match. The house number falls in 1 to 97: firm 200 gets 1 + 200 % 97 =
        // 7.
        ForEach move(db, "UPDATE ADDRESS SET STREET_ID = ?2, BUILDING_NUMBER = 1 + (?1 % 97), BUILDING_CHAR = '', "
                         "OFFICE = '' WHERE ID = (SELECT MIN(ID) FROM ADDRESS WHERE FIRM_ID = ?1)");
        // A new number in the same format: the last two digits change ("66-63-12" becomes "66-63-49").
        ForEach renumber(db, "UPDATE Phone SET NAME = substr(NAME, 1, length(NAME) - 2) || "
                             "printf('%02d', (CAST(substr(NAME, -2) AS INTEGER) + 37) % 100) "
                             "WHERE ADDRESS_ID IN (SELECT ID FROM ADDRESS WHERE FIRM_ID = ?) AND length(NAME) >= 2");
        ForEach newMail(db, "UPDATE EMAIL SET NAME = 'office.' || NAME WHERE FIRM_ID = ?");
        ForEach newSite(db, "UPDATE WWW SET NAME = NAME || '/new' WHERE FIRM_ID = ?");
        // The numbered parameters let the text stand first in the SQL while run() still binds the
        // id first.
        ForEach rename(db, "UPDATE FIRM SET NAME = NAME || ?2 WHERE ID = ?1");
        // Reads the source firm as it stands at that moment, so a firm renamed just before passes
        // its new name on.
        ForEach addFirm(db, "INSERT INTO FIRM (ID, NAME, HTML_BOOL, HTML_PATH, NOTE_ID, NOTE, PRIVATE_ID) "
                            "SELECT ?2, NAME || ?3, 'False', '', 0, '', PRIVATE_ID FROM FIRM WHERE ID = ?1");
        // The new house number is the source's plus two, 14 giving 16, on the same street and in
        // the same city.
        ForEach addAddress(db, "INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, BUILDING_CHAR, OFFICE, NOTE, CITY_ID) "
                               "SELECT ?2, ?3, STREET_ID, BUILDING_NUMBER + 2, '', '', '', CITY_ID "
                               "FROM ADDRESS WHERE ID = (SELECT MIN(ID) FROM ADDRESS WHERE FIRM_ID = ?1)");
        ForEach addRubric(db, "INSERT INTO ADDRESS_ACTIVITY (ADDRESS_ID, ACTIVITY_ID, BANNER_BOOL) "
                              "SELECT ?2, ACTIVITY_ID, 'False' FROM ADDRESS_ACTIVITY WHERE ADDRESS_ID = "
                              "(SELECT MIN(ID) FROM ADDRESS WHERE FIRM_ID = ?1) LIMIT 1");
        ForEach addPhone(db, "INSERT INTO Phone (ADDRESS_ID, NAME, NOTE_ID) VALUES (?1, ?2, 0)");

        const Bytes renamedSuffix = cp(" и партнёры");
        const Bytes branchSuffix = cp(" (новый филиал)");
        // The seed is widened before the shift so its high bits are kept. Adding, dropping or
        // reordering a draw below changes the edition that a given seed produces.
        Random rng(0x4E455854ull ^ (std::uint64_t(seed) << 17));
        size_t advertiser = 0;
        bool renamed = false;
        for (const long long id : firms) {
            // Both lists ascend, so the cursor only moves forward: with advertisers 5 and 9, firm
            // 7 skips 5 and stops at 9, which does not match.
            while (advertiser < advertisers.size() && advertisers[advertiser] < id)
                ++advertiser;
            const bool advertises = advertiser < advertisers.size() && advertisers[advertiser] == id;
            const int roll = rng.below(1000);
            if (roll < kClosedPerMille && !advertises) {
                // Activities and phones are found through the firm's ADDRESS rows, so they must be
                // deleted before the addresses are.
                for (ForEach* st : {&closeRest, &closePhones, &closeAddresses, &closeMail, &closeSite, &closeFullName,
                                    &closeFirm})
                    st->run({id});
                ++summary.closed;
                continue;
            }
            // The first firm with a roll of 500 or more is renamed, and no other after it.
            if (!renamed && roll >= 500) {
                rename.run({id}, &renamedSuffix);
                renamed = true;
                ++summary.renamed;
            }
            // The test for streets keeps below() from being called with 0.
            if (rng.below(1000) < kMovedPerMille && !streets.empty()) {
                move.run({id, streets[size_t(rng.below(int(streets.size())))]});
                ++summary.moved;
            }
            // Changes the numbers at all of the firm's addresses. The sum wraps within two digits:
            // an ending of 80 becomes 117 % 100 = 17.
            if (rng.below(1000) < kRenumberedPerMille) {
                renumber.run({id});
                ++summary.renumbered;
            }
            if (rng.below(1000) < kContactsPerMille) {
                newMail.run({id});
                newSite.run({id});
                ++summary.contacts;
            }
            if (rng.below(1000) < kAddedPerMille) {
                // A new firm at a neighbour's house, in its rubric, with a telephone of its own.
                const long long firm = nextFirm++;
                const long long address = nextAddress++;
                addFirm.run({id, firm}, &branchSuffix);
                addAddress.run({id, address, firm});
                addRubric.run({id, address});
                // The ranges 20 to 99 and 10 to 99 keep each part at two digits.
                Bytes phone = number(20 + rng.below(80)) + "-" + number(10 + rng.below(90)) + "-" + number(10 + rng.below(90));
                addPhone.run({address}, &phone);
                ++summary.added;
            }
        }
        db.exec("COMMIT");
        summary.firms = int(db.integers("SELECT COUNT(*) FROM FIRM").front());
    }
    // The block above has ended, so the statements are finalized and the connection is closed
    // before the file is read.
    packSigned(source, summary, outDir);
    return summary;
}

} // namespace tl::demo
