// The signed editions' logic: the content digest (equal for an installed copy whose counters moved,
// different for any change of content), the row delta's round trip on a small edition with equal rows,
// its refusals (another base, a damaged file), the manifest's signature and file checks, and the keys.
#include "Fixture.h"

#include "core/Database.h"
#include "edition/ContentDigest.h"
#include "edition/EditionKeys.h"
#include "edition/Manifest.h"
#include "edition/RowDelta.h"
#include "edition/Sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>
#include <sys/stat.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

using namespace tl;
using namespace tl::edition;

// Checks the edition library on SQLite files that the tests build themselves, with contentDigest
// as the main judge: equal digests stand for equal content. The delta tests take one path:
// writeDelta compares an old and a new file, the delta may then be damaged or edited, applyDelta
// runs it on another file, and the outcome is compared with the new edition or with the expected
// refusal. The manifest tests sign a sample, change its bytes, then parse and verify it. An
// outcome that tests false means success; otherwise its kind tells what was refused. The tests
// share no state, since each makes its own folder, files and keys.
Q_DECLARE_METATYPE(tl::EditionProblem)

namespace {

// A small edition: three equal rows in Phone, every kind of per-user column, an index, a blob.
QStringList editionStatements()
{
    // One transaction: a statement committed on its own waits for the disk.
    return {
        QStringLiteral("BEGIN"),
        QStringLiteral("CREATE TABLE FIRM (ID integer, NAME text, NOTE_ID integer)"),
        QStringLiteral("CREATE TABLE Phone (ADDRESS_ID integer, NAME text, NOTE_ID integer)"),
        QStringLiteral("CREATE TABLE STREET (ID integer, NAME text)"),
        QStringLiteral("CREATE TABLE OLD_ONLY (X integer)"),
        QStringLiteral("CREATE TABLE Banners_Tab (BANNER_NAME integer, ADDRESS_ID integer, ACTIVITY_ID integer, "
                       "BANNER_PRIORITY integer, COUNTER integer, COUNTER1 integer, COUNTER2 integer)"),
        QStringLiteral("CREATE TABLE Banners_Main_Tab (ID integer, Image blob, Last text)"),
        QStringLiteral("CREATE TABLE SETTINGS (NAME text, REMEMBER text, \"Set\" text)"),
        QStringLiteral("CREATE INDEX Phone_ADDRESS_ID ON Phone (ADDRESS_ID)"),
        QStringLiteral("INSERT INTO FIRM VALUES (1, 'Альфа', 0), (2, 'Бета', 5), (3, 'Гамма', NULL)"),
        QStringLiteral("INSERT INTO Phone VALUES (10, '22-33-44', 0), (10, '22-33-44', 0), (10, '22-33-44', 0), (11, '55-66-77', 1)"),
        QStringLiteral("INSERT INTO STREET VALUES (1, 'ул. Ленина'), (2, 'пр. Мира')"),
        QStringLiteral("INSERT INTO OLD_ONLY VALUES (1)"),
        QStringLiteral("INSERT INTO Banners_Tab VALUES (1, 10, 100, 1, 0, 0, 0), (2, 11, 100, 2, 0, 0, 0)"),
        QStringLiteral("INSERT INTO Banners_Main_Tab VALUES (1, x'FFD8FF00', 'True'), (2, x'FFD8FF01', 'False')"),
        QStringLiteral("INSERT INTO SETTINGS VALUES ('Prg_Update', 'False', '01.03.2009'), "
                       "('Base_Update', 'False', '01.03.2009')"),
        QStringLiteral("COMMIT"),
    };
}

// Builds a file from the common statements and then the changes, which come after COMMIT and so
// lie outside that transaction. Files made this way get the same rows in the same order, hence the
// same rowids, until the changes move them: the four telephones sit at rowids 1 to 4, which the
// changes rely on. Returns an empty path on failure, so callers check it before use.
QString makeEdition(const QTemporaryDir& dir, const QString& name, const QStringList& changes = {})
{
    const QString path = dir.filePath(name);
    // writeDatabase also runs on a file that exists already (largeTableDigestedInRanges uses it
    // so), and CREATE TABLE would fail on tables left from an earlier one.
    QFile::remove(path);
    if (!test::writeDatabase(path, editionStatements() + changes))
        return {};
    return path;
}

// Returns the copy's path, or an empty string when copying failed.
QString copyOf(const QString& path, const QString& copy)
{
    // QFile::copy refuses to overwrite, and deltaThatSaysOtherwise copies to the same name twice.
    QFile::remove(copy);
    return QFile::copy(path, copy) ? copy : QString();
}

// A file that can't be opened and an empty one both give an empty array.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file's whole content. The file is closed when f goes out of scope, so the bytes can
// be read by path as soon as this returns. A failed check here marks the running test as failed
// but leaves just this helper, not its caller.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The first column of the query's rows, in the query's order. Numbers are compared as their text,
// so a COUNTER of 7 is expected as "7"; a query needs ORDER BY for a stable comparison.
QList<QByteArray> column(const QString& path, const char* sql)
{
    Database db(path, Database::Access::ReadOnly);
    auto st = db.prepare(QString::fromLatin1(sql));
    QList<QByteArray> values;
    // SQLite keeps a column's memory only until the next step, so the value is copied out before
    // the loop goes on.
    while (st.next())
        values.append(st.bytes(0).toByteArray());
    return values;
}

// The next edition of the small one: a firm renamed, one closed and one new, two of three equal
// telephones gone and a second of another come, a banner moved to another priority, a street column added, a table
// gone and one new, an index gone and one new.
const QStringList kNextEdition = {
    QStringLiteral("UPDATE FIRM SET NAME = 'Бета-Плюс' WHERE ID = 2"),
    QStringLiteral("DELETE FROM FIRM WHERE ID = 3"),
    QStringLiteral("INSERT INTO FIRM VALUES (4, 'Дельта', 0)"),
    QStringLiteral("DELETE FROM Phone WHERE rowid IN (1, 2)"),
    QStringLiteral("INSERT INTO Phone VALUES (11, '55-66-77', 1)"),
    QStringLiteral("UPDATE Banners_Tab SET BANNER_PRIORITY = 3 WHERE BANNER_NAME = 2"),
    QStringLiteral("ALTER TABLE STREET ADD COLUMN KIND text"),
    QStringLiteral("DROP TABLE OLD_ONLY"),
    QStringLiteral("CREATE TABLE WWW (FIRM_ID integer, NAME text)"),
    QStringLiteral("INSERT INTO WWW VALUES (4, 'delta.example')"),
    QStringLiteral("DROP INDEX Phone_ADDRESS_ID"),
    QStringLiteral("CREATE INDEX FIRM_ID ON FIRM (ID)"),
};

// What the program itself writes into an installed copy.
const QStringList kInstalledUse = {
    QStringLiteral("UPDATE Banners_Tab SET COUNTER = 7, COUNTER1 = 2 WHERE BANNER_NAME = 1"),
    QStringLiteral("UPDATE Banners_Main_Tab SET Last = 'False' WHERE Last = 'True'"),
    QStringLiteral("UPDATE Banners_Main_Tab SET Last = 'True' WHERE ID = 2"),
    QStringLiteral("UPDATE SETTINGS SET REMEMBER = 'True' WHERE NAME = 'Base_Update'"),
};

// The delta's body (after its eight bytes of magic) decompressed, edited and compressed again with its
// checksum, so a test can make a delta that is whole as a stream but says something else.
QByteArray edited(const QByteArray& delta, const std::function<void(std::string&)>& edit)
{
    std::string body;
    ZSTD_DCtx* d = ZSTD_createDCtx();
    // Reading starts behind the magic, which isn't part of the zstd stream; the delta must
    // therefore be longer than eight bytes.
    ZSTD_inBuffer in{delta.constData() + 8, size_t(delta.size() - 8), 0};
    std::string chunk(ZSTD_DStreamOutSize(), '\0');
    // One pass yields at most one chunk of output, so the body is gathered piece by piece until
    // the input is used up. An error ends the loop with what was decoded so far.
    while (in.pos < in.size) {
        ZSTD_outBuffer out{chunk.data(), chunk.size(), 0};
        if (ZSTD_isError(ZSTD_decompressStream(d, &out, &in)))
            break;
        body.append(chunk.data(), out.pos);
    }
    ZSTD_freeDCtx(d);
    edit(body);
    ZSTD_CCtx* c = ZSTD_createCCtx();
    // The checksum is computed over the edited body, so the reader finds a stream that is whole
    // and has to refuse it for what it says.
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    // The buffer starts at the worst-case size for this body, then shrinks to the length that
    // ZSTD_compress2 returns.
    std::string packed(ZSTD_compressBound(body.size()), '\0');
    packed.resize(ZSTD_compress2(c, packed.data(), packed.size(), body.data(), body.size()));
    ZSTD_freeCCtx(c);
    // The magic is put back as it was, so the result is still recognised as a delta.
    return delta.left(8) + QByteArray(packed.data(), qsizetype(packed.size()));
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is run before its namesake and fills a table, and the namesake then runs once for each row of
// it.
class TestEdition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sha256MatchesReference();
    void rowSumIsModularAddition();
    void digest_data();
    void digest();
    void largeTableDigestedInRanges();
    void deltaRoundTrip();
    void deltaOntoMovedRows_data();
    void deltaOntoMovedRows();
    void deltaForAnotherBase();
    void vouchedBaseMissingRows();
    void deltaThatSaysOtherwise_data();
    void deltaThatSaysOtherwise();
    void damagedDelta_data();
    void damagedDelta();
    void manifestSignature_data();
    void manifestSignature();
    void manifestNamesOnlyPlainFiles();
    void fileCheck_data();
    void fileCheck();
    void keys();
};

void TestEdition::sha256MatchesReference()
{
    // Every length around the block and padding bounds, fed whole and in uneven pieces.
    QByteArray data(3 * 64 + 9, Qt::Uninitialized);
    // Since 131 is odd, the pattern repeats after 256 bytes at the earliest, so the 201 bytes all
    // differ and a lost or misplaced one changes the hash. The length covers three 64-byte blocks
    // plus 9. SHA-256 padding takes at least 9 bytes, so the number of blocks goes up between
    // lengths 55 and 56, 119 and 120, 183 and 184.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 131 + 7);
    for (qsizetype n = 0; n <= data.size(); ++n) {
        unsigned char reference[32];
        crypto_hash_sha256(reference, reinterpret_cast<const unsigned char*>(data.constData()), size_t(n));
        Sha256 whole, pieces;
        whole.update(data.constData(), size_t(n));
        // The pieces grow from 1 to 13 bytes and start again at 1, so they cross block bounds at
        // shifting places; the last one is cut to what is left. For n = 11 they are 1, 2, 3, 4 and
        // 1. For n = 0 nothing is fed at all, and both hashes must be that of the empty message.
        for (qsizetype at = 0, step = 1; at < n; at += step, step = step % 13 + 1)
            pieces.update(data.constData() + at, size_t(std::min(step, n - at)));
        unsigned char a[32], b[32];
        whole.final(a);
        pieces.final(b);
        // The message is the length, which tells at once on which side of a block bound the hash
        // goes wrong.
        QVERIFY2(std::memcmp(a, reference, 32) == 0, qPrintable(QString::number(n)));
        QVERIFY2(std::memcmp(b, reference, 32) == 0, qPrintable(QString::number(n)));
    }
}

// A table's sum is a 4096-bit number: adding a row twice doubles it with the carries running across
// its 64-bit limbs, whether they are made at once or at the end, and a subtraction undoes an addition
// exactly.
void TestEdition::rowSumIsModularAddition()
{
    RowSum one;
    one.add("a row");
    const QByteArray x = one.bytes();
    QCOMPARE(x.size(), RowSum::kBytes);
    // The expected double is worked out byte by byte from index 0 upwards, which fixes the layout
    // of bytes(): the lowest byte comes first.
    QByteArray doubled(x.size(), '\0');
    int carry = 0;
    for (qsizetype i = 0; i < x.size(); ++i) {
        // With a byte of 200 and a carry of 1, v is 401: 145 is stored and 1 is carried. The carry
        // out of the last byte is dropped, as the sum is taken modulo its width.
        const int v = 2 * static_cast<unsigned char>(x[i]) + carry;
        doubled[i] = char(v & 0xff);
        carry = v >> 8;
    }
    RowSum two = one;
    two.add("a row");
    QCOMPARE(two.bytes(), doubled);
    RowSum::Accumulator many; // the digest's way: the carries made at the end
    many.add("a row");
    many.add("a row");
    QCOMPARE(many.sum().bytes(), doubled);
    // This row is taken away before it was ever added, so the sum may pass below zero and wrap
    // around. Adding it back must still cancel exactly, which lets a caller apply removals and
    // additions in either order.
    two.subtract("another row");
    two.add("another row");
    two.subtract("a row");
    QVERIFY(two == one);
    // A sum with everything taken out equals a fresh one, so the sum of no rows is zero.
    two.subtract(one);
    QVERIFY(two == RowSum());
    // The stored form must read back as the same sum, since sums are also carried as bytes.
    RowSum read;
    QVERIFY(read.fromBytes(x));
    QVERIFY(read == one);
}

// Each row gives statements run on top of the common edition and whether the digest must stay the
// same. The rows with true fix what the digest leaves out: the program's own columns, the place of
// rows and the indexes. The rows with false fix what it must notice.
void TestEdition::digest_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<bool>("same");
    QTest::newRow("banner counters raised")
        << QStringList{QStringLiteral("UPDATE Banners_Tab SET COUNTER = COUNTER + 5, COUNTER2 = 9")} << true;
    QTest::newRow("installed copy in use") << kInstalledUse << true;
    // Firm 1 is inserted again behind the others, at rowid 4, and the last telephone moves from
    // rowid 4 to 100. VACUUM then rewrites the file, and may renumber the rows as well.
    QTest::newRow("rows stored in another order and under other rowids")
        << QStringList{QStringLiteral("DELETE FROM FIRM WHERE ID = 1"),
                       QStringLiteral("INSERT INTO FIRM VALUES (1, 'Альфа', 0)"),
                       QStringLiteral("DELETE FROM Phone WHERE rowid = 4"),
                       QStringLiteral("INSERT INTO Phone (rowid, ADDRESS_ID, NAME, NOTE_ID) VALUES (100, 11, '55-66-77', 1)"),
                       QStringLiteral("VACUUM")}
        << true;
    QTest::newRow("an index added") << QStringList{QStringLiteral("CREATE INDEX FIRM_NAME ON FIRM (NAME)")} << true;
    QTest::newRow("one firm name changed")
        << QStringList{QStringLiteral("UPDATE FIRM SET NAME = 'Альфа!' WHERE ID = 1")} << false;
    // NULL and 0 are different values to the digest, so a value's type has to count along with its
    // text.
    QTest::newRow("a NULL become 0") << QStringList{QStringLiteral("UPDATE FIRM SET NOTE_ID = 0 WHERE ID = 3")} << false;
    // Equal rows are counted, not merged: two telephones 22-33-44 must not digest like three.
    QTest::newRow("one of three equal telephones gone")
        << QStringList{QStringLiteral("DELETE FROM Phone WHERE rowid = 2")} << false;
    // Firm 1 gets note 5 and firm 2 gets note 0, so the column holds the same values as before.
    // The digest must tie a value to the rest of its row to see the change.
    QTest::newRow("two values swapped between rows")
        << QStringList{QStringLiteral("UPDATE FIRM SET NOTE_ID = CASE ID WHEN 1 THEN 5 WHEN 2 THEN 0 ELSE NOTE_ID END")}
        << false;
    QTest::newRow("a banner's address changed")
        << QStringList{QStringLiteral("UPDATE Banners_Tab SET ADDRESS_ID = 12 WHERE BANNER_NAME = 1")} << false;
    QTest::newRow("a toolbar picture changed")
        << QStringList{QStringLiteral("UPDATE Banners_Main_Tab SET Image = x'FFD8FF02' WHERE ID = 1")} << false;
    // The new table has no rows to add to a sum, so the table itself has to count.
    QTest::newRow("an empty table added") << QStringList{QStringLiteral("CREATE TABLE WWW (FIRM_ID integer, NAME text)")}
                                          << false;
}

void TestEdition::digest()
{
    QFETCH(QStringList, changes);
    QFETCH(bool, same);
    QTemporaryDir dir;
    const QString pristine = makeEdition(dir, QStringLiteral("pristine.dat"));
    // Both files come from the same statements, so the changes are the one thing that can make
    // their digests differ.
    const QString changed = makeEdition(dir, QStringLiteral("changed.dat"), changes);
    QVERIFY(!pristine.isEmpty() && !changed.isEmpty());
    const QByteArray a = contentDigest(pristine);
    // The length is checked first, so that the comparison below is made with a full digest and not
    // with an empty result.
    QCOMPARE(a.size(), 32);
    // Comparing with the flag tests both ways: an equal digest where a difference is expected
    // fails too.
    QCOMPARE(contentDigest(changed) == a, same);
}

// A table larger than one rowid range is read in ranges side by side and merged: the digest must not
// depend on where the ranges fall, so the same rows under shifted rowids digest alike.
void TestEdition::largeTableDigestedInRanges()
{
    QTemporaryDir dir;
    // Writes 600000 rows at rowids 1 × rowidShift, 2 × rowidShift and so on. Reversing maps the
    // values 1 to 600000 onto themselves, so both files hold the same rows in opposite order. The
    // row made from 600000, with address 0 and name т122, is the last in a.dat at rowid 600000 and
    // the first in b.dat at rowid 3.
    const auto make = [&](const QString& name, int rowidShift, bool reversed) {
        const QString path = dir.filePath(name);
        const QString values = reversed ? QStringLiteral("600001 - value") : QStringLiteral("value");
        // The brackets around the second marker make the remainder apply to the whole of "600001 -
        // value". The blank after each remainder sign matters too: without it, arg() would take
        // the sign and the digits behind it for a place marker.
        return test::writeDatabase(path, {QStringLiteral("CREATE TABLE Phone (ADDRESS_ID integer, NAME text)"),
                                          QStringLiteral("WITH RECURSIVE n(value) AS (SELECT 1 UNION ALL SELECT value + 1 "
                                                         "FROM n WHERE value < 600000) INSERT INTO Phone (rowid, "
                                                         "ADDRESS_ID, NAME) SELECT value * %1, (%2) % 1000, 'т' || ((%2) % 977) FROM n")
                                              .arg(rowidShift)
                                              .arg(values)})
                   ? path
                   : QString();
    };
    const QString a = make(QStringLiteral("a.dat"), 1, false);
    const QString b = make(QStringLiteral("b.dat"), 3, true);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    QCOMPARE(contentDigest(a), contentDigest(b));
    // Run on the existing b.dat. Its rowids are multiples of 3, so 1200000 is a real row, far into
    // the table: one changed row there must reach the merged digest.
    QVERIFY(test::writeDatabase(b, {QStringLiteral("UPDATE Phone SET NAME = 'x' WHERE rowid = 3 * 400000")}));
    QVERIFY(contentDigest(a) != contentDigest(b));
}

void TestEdition::deltaRoundTrip()
{
    QTemporaryDir dir;
    const QString oldPath = makeEdition(dir, QStringLiteral("old.dat"));
    const QString newPath = makeEdition(dir, QStringLiteral("new.dat"), kNextEdition);
    // The installed copy is the old edition after use. Its digest is still that of old.dat, so a
    // delta written between the two published files must fit it.
    const QString installed = makeEdition(dir, QStringLiteral("installed.dat"), kInstalledUse);
    const QString deltaPath = dir.filePath(QStringLiteral("Data_Update.delta"));
    QVERIFY(!oldPath.isEmpty() && !newPath.isEmpty() && !installed.isEmpty());

    // The delta is written from the published files alone; the installed copy plays no part in it.
    const DeltaResult written = writeDelta(oldPath, newPath, deltaPath);
    QVERIFY2(!written.problem, qPrintable(written.problem ? written.problem->detail : QString()));
    QCOMPARE(written.summary.baseDigest, contentDigest(oldPath));
    QCOMPARE(written.summary.targetDigest, contentDigest(newPath));

    const DeltaResult applied = applyDelta(installed, deltaPath);
    QVERIFY2(!applied.problem, qPrintable(applied.problem ? applied.problem->detail : QString()));
    QCOMPARE(contentDigest(installed), contentDigest(newPath));
    // Firm 2 and 3, two telephones (10) and one banner (2) go; firm 2 and 4, a telephone (11) and the
    // banner come; the streets and WWW come whole, made anew.
    QCOMPARE(applied.summary.removedRows, written.summary.removedRows);
    // STREET had two rows and OLD_ONLY one, yet these three aren't counted: rows that go with a
    // whole table are no removed rows.
    QCOMPARE(applied.summary.removedRows, 5);
    // Two firms, one telephone, one banner, two streets and one WWW row: 7.
    QCOMPARE(applied.summary.addedRows, 2 + 1 + 1 + 2 + 1);
    // STREET because its columns changed, WWW because it is new. The dropped OLD_ONLY doesn't
    // count here.
    QCOMPARE(applied.summary.tablesMadeAnew, 2);

    // The rows that stayed keep what the installed copy wrote into them.
    QCOMPARE(column(installed, "SELECT COUNTER FROM Banners_Tab ORDER BY BANNER_NAME"),
             (QList<QByteArray>{"7", "0"}));
    // Base_Update sorts before Prg_Update, so the True that the installed copy wrote comes first.
    QCOMPARE(column(installed, "SELECT REMEMBER FROM SETTINGS ORDER BY NAME"), (QList<QByteArray>{"True", "False"}));
    QCOMPARE(column(installed, "SELECT Last FROM Banners_Main_Tab ORDER BY ID"), (QList<QByteArray>{"False", "True"}));
    // The digest ignores indexes, so equal digests don't show that they were brought over; the old
    // one gone and the new one made are checked here.
    QCOMPARE(column(installed, "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
             (QList<QByteArray>{"FIRM_ID"}));
    // Address 10 keeps one of its three equal telephones, and address 11 now has the same one
    // twice.
    QCOMPARE(column(installed, "SELECT count(*) FROM Phone GROUP BY ADDRESS_ID ORDER BY ADDRESS_ID"),
             (QList<QByteArray>{"1", "2"}));
}

// The delta names the rows that go by the rowids of the published base; a copy whose rows sit under other
// rowids (a vacuum, an insertion order) gets the same result, found by a search of the table, and an
// added row whose rowid is taken in the copy gets another. A table whose rowid is its INTEGER PRIMARY KEY
// keeps the row's own key.
void TestEdition::deltaOntoMovedRows_data()
{
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<bool>("vouched");
    // Firms 1 and 2 trade rowids while their content stays, so a removal of firm 2 that trusted
    // rowid 2 would take firm 1 instead.
    const QStringList swapped = {
        QStringLiteral("DELETE FROM FIRM WHERE ID IN (1, 2)"),
        QStringLiteral("INSERT INTO FIRM (rowid, ID, NAME, NOTE_ID) VALUES (2, 1, 'Альфа', 0), (1, 2, 'Бета', 5)"),
    };
    // The third equal telephone moves from rowid 3 to 9. Whichever two of the three are removed,
    // exactly one has to remain.
    const QStringList equalPhoneMoved = {
        QStringLiteral("DELETE FROM Phone WHERE rowid = 3"),
        QStringLiteral("INSERT INTO Phone (rowid, ADDRESS_ID, NAME, NOTE_ID) VALUES (9, 10, '22-33-44', 0)"),
    };
    // Each placement of the rows is tried with both kinds of base check, six rows in all, because
    // the search for moved rows must work whether or not the base is read first.
    for (const bool vouched : {false, true}) {
        const char* how = vouched ? ", base vouched" : ", base read";
        QTest::addRow("rowids as published%s", how) << QStringList() << vouched;
        // The rowid the base gives the firm renamed holds another firm; the renamed one's new rowid is
        // taken.
        QTest::addRow("two firms' rowids swapped%s", how) << swapped << vouched;
        QTest::addRow("one of the equal telephones under another rowid%s", how) << equalPhoneMoved << vouched;
    }
}

void TestEdition::deltaOntoMovedRows()
{
    QFETCH(QStringList, moves);
    QFETCH(bool, vouched);
    QTemporaryDir dir;
    // In SQLite an INTEGER PRIMARY KEY is the rowid itself, so here the number is content. Moving
    // such a row to another free rowid would change its ID.
    const QStringList cities = {QStringLiteral("CREATE TABLE CITY (ID integer PRIMARY KEY, NAME text)"),
                                QStringLiteral("INSERT INTO CITY VALUES (1, 'Омск'), (5, 'Томск')")};
    const QString oldPath = makeEdition(dir, QStringLiteral("old.dat"), cities);
    const QString newPath = makeEdition(dir, QStringLiteral("new.dat"), cities + kNextEdition
        + QStringList{QStringLiteral("UPDATE CITY SET NAME = 'Томск-2' WHERE ID = 5")});
    // The moves come last, after the program's own writes, and don't touch the tables that those
    // writes change.
    const QString installed = makeEdition(dir, QStringLiteral("installed.dat"), cities + kInstalledUse + moves);
    const QString deltaPath = dir.filePath(QStringLiteral("Data_Update.delta"));
    QVERIFY(!oldPath.isEmpty() && !newPath.isEmpty() && !installed.isEmpty());
    // The test rests on this: after use and moves the copy still counts as the old edition, so a
    // refusal below can't be put down to a wrong base.
    QCOMPARE(contentDigest(installed), contentDigest(oldPath));
    QVERIFY(!writeDelta(oldPath, newPath, deltaPath).problem);

    const DeltaResult applied = applyDelta(installed, deltaPath, vouched ? BaseCheck::Vouched : BaseCheck::Read);
    QVERIFY2(!applied.problem, qPrintable(applied.problem ? applied.problem->detail : QString()));
    QCOMPARE(contentDigest(installed), contentDigest(newPath));
    // City 5 is removed under its old name and added under the new one, hence one more on each
    // side than in deltaRoundTrip: 6 removed and 8 added.
    QCOMPARE(applied.summary.removedRows, 5 + 1);
    QCOMPARE(applied.summary.addedRows, 2 + 1 + 1 + 2 + 1 + 1);
    // The renamed city must come back at key 5, although other tables may give an added row a new
    // rowid.
    QCOMPARE(column(installed, "SELECT rowid FROM CITY ORDER BY rowid"), (QList<QByteArray>{"1", "5"}));
    QCOMPARE(column(installed, "SELECT COUNTER FROM Banners_Tab ORDER BY BANNER_NAME"), (QList<QByteArray>{"7", "0"}));
}

void TestEdition::deltaForAnotherBase()
{
    QTemporaryDir dir;
    const QString oldPath = makeEdition(dir, QStringLiteral("old.dat"));
    const QString newPath = makeEdition(dir, QStringLiteral("new.dat"), kNextEdition);
    // The copy differs in STREET, a table that this delta makes anew. No row to be removed is
    // absent, so the difference has to be found by comparing the base itself.
    const QString other =
        makeEdition(dir, QStringLiteral("other.dat"), {QStringLiteral("UPDATE STREET SET NAME = 'ул. Мира' WHERE ID = 2")});
    const QString deltaPath = dir.filePath(QStringLiteral("Data_Update.delta"));
    QVERIFY(!writeDelta(oldPath, newPath, deltaPath).problem);
    const QByteArray before = contentDigest(other);
    const DeltaResult applied = applyDelta(other, deltaPath);
    QVERIFY(applied.problem);
    QCOMPARE(applied.problem->kind, EditionProblem::BaseMismatch);
    // The refused copy must hold the same content as before the attempt.
    QCOMPARE(contentDigest(other), before);
}

// A copy the caller vouches for, which lacks rows the delta removes, is another base.
void TestEdition::vouchedBaseMissingRows()
{
    QTemporaryDir dir;
    const QString oldPath = makeEdition(dir, QStringLiteral("old.dat"));
    const QString newPath = makeEdition(dir, QStringLiteral("new.dat"), kNextEdition);
    // Firm 3 is one of the rows that the delta removes. With the base vouched for, its absence has
    // to come to light when the row is looked for.
    const QString other = makeEdition(dir, QStringLiteral("other.dat"), {QStringLiteral("DELETE FROM FIRM WHERE ID = 3")});
    const QString deltaPath = dir.filePath(QStringLiteral("Data_Update.delta"));
    QVERIFY(!writeDelta(oldPath, newPath, deltaPath).problem);
    const DeltaResult applied = applyDelta(other, deltaPath, BaseCheck::Vouched);
    QVERIFY(applied.problem);
    QCOMPARE(applied.problem->kind, EditionProblem::BaseMismatch);
}

// A delta that is a whole stream but whose result is not the target it names, or whose base's tables
// are not the base it names, is refused; the second before anything is written.
void TestEdition::deltaThatSaysOtherwise_data()
{
    // An index from 0 into the decompressed body. A value of -1 stands for the last byte of the
    // first table's sum, whose place depends on the base and is worked out in the test.
    QTest::addColumn<int>("at"); // byte of the body changed
    QTest::addColumn<EditionProblem>("kind");
    // The body starts with the base digest in bytes 0 to 31 and the target digest in bytes 32 to
    // 63, so 37 is the target's sixth byte. The rows still apply, and the mismatch shows when the
    // result is compared.
    QTest::newRow("the target digest") << 32 + 5 << EditionProblem::ResultMismatch;
    QTest::newRow("the first table's sum") << -1 << EditionProblem::DeltaDamaged;
}

void TestEdition::deltaThatSaysOtherwise()
{
    QFETCH(int, at);
    QFETCH(EditionProblem, kind);
    QTemporaryDir dir;
    const QString oldPath = makeEdition(dir, QStringLiteral("old.dat"));
    const QString newPath = makeEdition(dir, QStringLiteral("new.dat"), kNextEdition);
    const QString deltaPath = dir.filePath(QStringLiteral("Data_Update.delta"));
    QVERIFY(!writeDelta(oldPath, newPath, deltaPath).problem);
    // The first table's sum ends its entry: after the two digests, the table count (one byte here),
    // the name, the columns and the row count.
    const DigestParts base = contentDigestParts(oldPath);
    // Counts from the start of the body to the end of the first table's sum. The two digests take
    // 64 bytes, and the counts and lengths take one byte each as long as they are small.
    qsizetype firstSumEnd = 64 + 1;
    {
        const TableDigest& first = base.tables.first();
        // A length byte, the name, the number of columns, the sum and the row count; the loop then
        // adds a length byte and the name for each column. For a table FIRM with the columns ID,
        // NAME and NOTE_ID this gives 65 + 1 + 4 + 1 + 512 + 1 = 584, and 3 + 5 + 8 more make 600,
        // so the byte changed would be 599.
        firstSumEnd += 1 + first.name.size() + 1 + RowSum::kBytes + 1;
        for (const QByteArray& c : first.content)
            firstSumEnd += 1 + c.size();
    }
    writeAll(deltaPath, edited(readAll(deltaPath), [&](std::string& body) {
        const size_t i = at >= 0 ? size_t(at) : size_t(firstSumEnd - 1);
        // One bit is enough, and it leaves the body's length and structure as they were.
        body[i] = char(body[i] ^ 0x01);
    }));
    // Vouching for the base must not switch off either refusal, so both checks are tried.
    for (const BaseCheck check : {BaseCheck::Read, BaseCheck::Vouched}) {
        // Each round starts from a new copy, as the round before may have written to its own.
        const QString copy = copyOf(oldPath, dir.filePath(QStringLiteral("copy.dat")));
        const DeltaResult applied = applyDelta(copy, deltaPath, check);
        QVERIFY(applied.problem);
        QCOMPARE(applied.problem->kind, kind);
        // This kind is found before anything is written, so the copy must be unchanged.
        if (kind == EditionProblem::DeltaDamaged)
            QCOMPARE(contentDigest(copy), contentDigest(oldPath));
    }
}

void TestEdition::damagedDelta_data()
{
    // Positive values count from 1, so that 0 is free to mean no change: 1 is the first byte, -2
    // the last but one.
    QTest::addColumn<int>("at"); // byte changed, counted from the end when negative; 0 changes none
    QTest::addColumn<int>("cut"); // bytes cut from the end
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<EditionProblem>("kind");
    // This byte belongs to the magic, so the file isn't taken for a delta at all.
    QTest::newRow("first byte") << 1 << 0 << QByteArray() << EditionProblem::NotADelta;
    // Index 39, well behind the eight bytes of magic and so inside the zstd stream.
    QTest::newRow("a byte of the body") << 40 << 0 << QByteArray() << EditionProblem::DeltaDamaged;
    // A zstd frame with a checksum ends in its four bytes, so the last but one is part of it. The
    // rows decode as before, and just the checksum can tell.
    QTest::newRow("a byte of the checksum") << -2 << 0 << QByteArray() << EditionProblem::DeltaDamaged;
    // Nine bytes take the whole checksum and the five bytes before it.
    QTest::newRow("cut short") << 0 << 9 << QByteArray() << EditionProblem::DeltaDamaged;
    // The stream before these bytes is complete and correct, so the reader must also look for the
    // end of the file.
    QTest::newRow("bytes after the end") << 0 << 0 << QByteArray("junk") << EditionProblem::DeltaDamaged;
}

void TestEdition::damagedDelta()
{
    QFETCH(int, at);
    QFETCH(int, cut);
    QFETCH(QByteArray, appended);
    QFETCH(EditionProblem, kind);
    QTemporaryDir dir;
    const QString oldPath = makeEdition(dir, QStringLiteral("old.dat"));
    const QString newPath = makeEdition(dir, QStringLiteral("new.dat"), kNextEdition);
    const QString deltaPath = dir.filePath(QStringLiteral("Data_Update.delta"));
    QVERIFY(!writeDelta(oldPath, newPath, deltaPath).problem);
    QByteArray bytes = readAll(deltaPath);
    // Makes sure that the byte at index 39 exists and lies away from the checksum at the end.
    QVERIFY(bytes.size() > 60);
    if (at != 0) {
        // With at = 40 this is index 39; with at = -2 and a file of 1000 bytes it is index 998.
        const qsizetype i = at > 0 ? at - 1 : bytes.size() + at;
        bytes[i] = char(bytes[i] ^ 0x20);
    }
    bytes.chop(cut);
    bytes += appended;
    writeAll(deltaPath, bytes);

    const QString copy = copyOf(oldPath, dir.filePath(QStringLiteral("copy.dat")));
    const DeltaResult applied = applyDelta(copy, deltaPath);
    QVERIFY(applied.problem);
    QCOMPARE(applied.problem->kind, kind);
    // However far the reader got before it met the damage, the copy must end with the content it
    // had.
    QCOMPARE(contentDigest(copy), contentDigest(oldPath));
}

namespace {

// A complete manifest with both a full file and a delta. The digests are filler, each of a
// different repeated byte so that a mix-up of fields would show. manifestSignature_data searches
// the signed text for this edition, the delta's size and the delta's digest, so a change here has
// to be made there too.
EditionManifest sampleManifest()
{
    EditionManifest manifest;
    manifest.edition = QStringLiteral("2010");
    manifest.contentDigest = QByteArray(32, '\x11');
    manifest.full = {QStringLiteral("Data_Update.zip"), 165274292, QByteArray(32, '\x22')};
    manifest.delta = ManifestFile{QStringLiteral("Data_Update.delta"), 7879087, QByteArray(32, '\x33')};
    manifest.baseEdition = QStringLiteral("2009");
    manifest.baseDigest = QByteArray(32, '\x44');
    return manifest;
}

} // namespace

void TestEdition::manifestSignature_data()
{
    // The first place in the signed text where "from" stands is replaced by "to"; an empty "from"
    // leaves the text alone.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<bool>("otherKey");
    QTest::addColumn<int>("kind"); // -1: verifies
    QTest::newRow("as signed") << QByteArray() << QByteArray() << false << -1;
    // Other white space between the members must still verify, so the signature holds for the
    // content and not for the exact bytes of the file.
    QTest::newRow("laid out otherwise") << QByteArray("\n") << QByteArray(" \n\t") << false << -1;
    QTest::newRow("another key") << QByteArray() << QByteArray() << true << int(EditionProblem::BadSignature);
    QTest::newRow("edition renamed") << QByteArray("\"2010\"") << QByteArray("\"2011\"") << false
                                     << int(EditionProblem::BadSignature);
    QTest::newRow("a size changed") << QByteArray("7879087") << QByteArray("7879086") << false
                                    << int(EditionProblem::BadSignature);
    // The digest written as hexadecimal digits keeps its length and stays well formed, so parsing
    // accepts it and the signature has to catch the change.
    QTest::newRow("a digest changed") << QByteArray("3333") << QByteArray("3334") << false
                                      << int(EditionProblem::BadSignature);
    // A member that the program doesn't know is covered by the signature as well; it must not be
    // skipped in silence.
    QTest::newRow("a member added") << QByteArray("\"edition\"") << QByteArray("\"mirror\": \"x\", \"edition\"") << false
                                    << int(EditionProblem::BadSignature);
    // Under another name the signature counts as absent, which is told apart from a wrong one.
    QTest::newRow("signature removed") << QByteArray("\"signature\"") << QByteArray("\"signatur\"") << false
                                       << int(EditionProblem::Unsigned);
    QTest::newRow("not JSON") << QByteArray("{") << QByteArray("[") << false << int(EditionProblem::NotAManifest);
}

void TestEdition::manifestSignature()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(bool, otherKey);
    QFETCH(int, kind);
    // A new pair for each row, so the tests need no stored key.
    const KeyPair keys = generateKeyPair();
    EditionManifest manifest = sampleManifest();
    QByteArray bytes = signedManifest(manifest, keys.secretKey);
    QVERIFY(!bytes.isEmpty());
    if (!from.isEmpty()) {
        // If the manifest's layout changed and the text to replace were gone, the row would test
        // an untouched manifest; this stops it first.
        QVERIFY2(bytes.contains(from), bytes.constData());
        bytes.replace(bytes.indexOf(from), from.size(), to);
    }
    EditionManifest read;
    EditionOutcome problem = parseManifest(bytes, read);
    // Parsing and verifying are two steps, and the first problem found is the one compared. A
    // manifest that doesn't parse is never handed to verifySignature.
    if (!problem)
        problem = verifySignature(read, otherKey ? generateKeyPair().publicKey : keys.publicKey);
    if (kind < 0) {
        QVERIFY2(!problem, qPrintable(problem ? problem->detail : QString()));
        // One field of each sort is compared after the round trip: a text, a size in the optional
        // delta and a digest.
        QCOMPARE(read.edition, manifest.edition);
        QCOMPARE(read.delta->size, manifest.delta->size);
        QCOMPARE(read.baseDigest, manifest.baseDigest);
    } else {
        QVERIFY(problem);
        QCOMPARE(int(problem->kind), kind);
    }
}

void TestEdition::manifestNamesOnlyPlainFiles()
{
    const KeyPair keys = generateKeyPair();
    // A parent folder, an absolute path, a hidden file, a backslash and an empty name: a manifest
    // may name plain files alone.
    for (const QString& name : {QStringLiteral("../Data.dat"), QStringLiteral("/etc/passwd"), QStringLiteral(".hidden"),
                                QStringLiteral("a\\b"), QString()}) {
        EditionManifest manifest = sampleManifest();
        manifest.delta->name = name;
        EditionManifest read;
        // The manifest is signed properly and no signature is checked here, so the refusal comes
        // from parseManifest itself and holds even for a name signed with the right key.
        const EditionOutcome problem = parseManifest(signedManifest(manifest, keys.secretKey), read);
        QVERIFY2(problem && problem->kind == EditionProblem::NotAManifest, qPrintable(name));
    }
}

void TestEdition::fileCheck_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("kind"); // -1: passes
    const QByteArray good(5000, 'z');
    QByteArray tampered = good;
    // The length stays 5000, so the size check passes and the digest has to find the change.
    tampered[2500] = 'y';
    QTest::newRow("intact") << good << -1;
    QTest::newRow("a byte changed") << tampered << int(EditionProblem::DigestMismatch);
    // One byte less changes the digest too, yet the size is what must be reported.
    QTest::newRow("cut short") << good.left(4999) << int(EditionProblem::SizeMismatch);
    // Empty content means that the test writes no file.
    QTest::newRow("missing") << QByteArray() << int(EditionProblem::FileMissing);
}

void TestEdition::fileCheck()
{
    QFETCH(QByteArray, content);
    QFETCH(int, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data_Update.zip"));
    if (!content.isEmpty())
        writeAll(path, content);
    const QByteArray good(5000, 'z');
    // The entry describes the intact bytes for each row, whatever was written to the folder.
    const ManifestFile entry{QStringLiteral("Data_Update.zip"), good.size(), sha256(good)};
    const EditionOutcome problem = checkFile(entry, path);
    if (kind < 0) {
        QVERIFY(!problem);
    } else {
        QVERIFY(problem);
        QCOMPARE(int(problem->kind), kind);
        // The detail has to name the file, so that a message can tell which one failed.
        QVERIFY(problem->detail.contains(QStringLiteral("Data_Update.zip")));
    }
}

void TestEdition::keys()
{
    QTemporaryDir dir;
    // With no mask, a file gets exactly the mode it is created with, so the 0600 checked below
    // must come from writeKeyPair and not from the user's settings. The mask belongs to the whole
    // process and is put back before the first check, since a failed check leaves the function.
    const mode_t mask = ::umask(0);
    const KeyPair made = generateKeyPair();
    const EditionOutcome written = writeKeyPair(dir.path(), made);
    ::umask(mask);
    QVERIFY(!written);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(dir.filePath(QStringLiteral("secret.key"))).constData(), &st), 0);
    // Owner may read and write; group and others get nothing.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));

    QByteArray publicKey, secretKey;
    // Reading the files back must give the same keys, so writer and reader agree on the format.
    QVERIFY(!readPublicKey(dir.filePath(QStringLiteral("public.key")), publicKey));
    QVERIFY(!readSecretKey(dir.filePath(QStringLiteral("secret.key")), secretKey));
    QCOMPARE(publicKey, made.publicKey);
    QCOMPARE(secretKey, made.secretKey);
    // The key file is a single line with its line break.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("public.key"))).count('\n'), 1);

    // A second pair never replaces the first.
    const EditionOutcome again = writeKeyPair(dir.path(), generateKeyPair());
    // The refusal alone isn't enough: the secret key is read again below to show that the first
    // pair is still in place.
    QVERIFY(again && again->kind == EditionProblem::CannotWrite);
    QVERIFY(!readSecretKey(dir.filePath(QStringLiteral("secret.key")), secretKey));
    QCOMPARE(secretKey, made.secretKey);

    // Text that isn't base64, then two lines that decode well but aren't a public key: one cut to
    // 31 bytes, and the secret key given in its place.
    for (const QByteArray& line : {QByteArray("not base64!"), made.publicKey.left(31).toBase64(), made.secretKey.toBase64()}) {
        QByteArray parsed;
        const EditionOutcome problem = parsePublicKey(line, parsed);
        QVERIFY(problem && problem->kind == EditionProblem::BadKey);
    }
}

// Runs the tests with a core application, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestEdition)
#include "tst_edition.moc"
