// The demo city: the same bytes for the same seed, a program folder that passes the start-up checks,
// Windows-1251 text throughout, the unusual firms other tests look for, and the map link tables in which
// the firm card finds a firm's buildings and the map finds a street.
#include "CityLayout.h"
#include "core/Database.h"
#include "core/Text.h"
#include "DemoCity.h"
#include "directory/StreetKey.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

using namespace tl;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 count(Database& db, const QString& sql, const QString& parameter = {})
{
    auto st = db.prepare(sql);
    if (!parameter.isNull())
        st.bind(1, parameter);
    return st.next() ? st.integer(0) : -1;
}

// Every byte above ASCII is a Cyrillic letter or "№" of Windows-1251.
bool cp1251Cyrillic(QByteArrayView bytes)
{
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c < 0xC0 && c != 0xA8 && c != 0xB8 && c != 0xB9)
            return false;
    }
    return true;
}

bool validUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

struct Run {
    int code = -1;
    QByteArray out;
};

Run runTool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(TELMARIS_DEMO_CITY), arguments);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitCode(), p.readAllStandardOutput()};
}

// The firm card's house lookup.
const char* const kHouseLookup =
    "SELECT MAP_LINK_TAB.ID, MAP_LINK_TAB.X, MAP_LINK_TAB.Y FROM MAP_LINK_TAB "
    "INNER JOIN MAP_STREET_PREFIX_LINKS ON MAP_LINK_TAB.prefix_id = MAP_STREET_PREFIX_LINKS.ID "
    "INNER JOIN MAP_STREET_LINKS ON MAP_LINK_TAB.street_id = MAP_STREET_LINKS.ID "
    "WHERE MAP_STREET_LINKS.NAME = :NAME AND MAP_LINK_TAB.NUMBER = :NUMBER";

struct AddressRow {
    int cityId = 0, streetId = 0;
    QString street;
    qint64 number = 0;
    QString letter;
    QString streetKey() const { return tl::streetKey(street); }
    QString houseKey() const { return tl::houseNumberKey(number, letter); }
    // What follows the number in the house key: "а" of "12 а".
    QString houseLetter() const
    {
        return trimBlanks(QStringView(houseKey()).mid(QString::number(number).size()));
    }
};

// Addresses that name a street.
std::vector<AddressRow> addressRows(Database& db)
{
    std::vector<AddressRow> rows;
    for (auto st =
             db.prepare(QStringLiteral("SELECT a.CITY_ID, a.STREET_ID, s.NAME, a.BUILDING_NUMBER, "
                                       "a.BUILDING_CHAR FROM ADDRESS a JOIN STREET s ON s.ID = a.STREET_ID"));
         st.next();)
        rows.push_back({int(st.integer(0)), int(st.integer(1)), st.text(2), st.integer(3), st.text(4)});
    return rows;
}

std::optional<QPointF> lookUpHouse(Statement& lookup, const QString& streetKey, const QString& houseKey)
{
    lookup.reset();
    lookup.bind(":NAME", streetKey).bind(":NUMBER", houseKey);
    if (!lookup.next())
        return std::nullopt;
    return QPointF(lookup.real(1), lookup.real(2));
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double distanceToLine(QPointF p, const QPolygonF& line)
{
    double best = 1e300;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1], d = line[i] - a;
        const double t = std::clamp(QPointF::dotProduct(p - a, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
        best = std::min(best, distance(p, a + d * t));
    }
    return best;
}

QString sqlText(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

constexpr quint32 kSeed = 5; // of m_city

} // namespace

class TestDemoCity : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_city, m_twin, m_other;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_city = m_dir.filePath(QStringLiteral("city"));
        m_twin = m_dir.filePath(QStringLiteral("twin"));
        m_other = m_dir.filePath(QStringLiteral("other"));
        const demo::DemoCitySummary s = demo::makeDemoCity({m_city, 200, kSeed});
        QCOMPARE(s.firms, 200);
        QVERIFY(s.addresses >= 200);
        QVERIFY(s.rubrics >= 100);
        QVERIFY(s.banners >= 40);
        QVERIFY(s.toolbarBanners >= 12);
        demo::makeDemoCity({m_other, 200, 6});
        // The twin is first another city, then regenerated over it with the first city's seed.
        demo::makeDemoCity({m_twin, 200, 6});
        QFile keep(m_twin + QStringLiteral("/notes.txt"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("mine");
        keep.close();
        demo::makeDemoCity({m_twin, 200, kSeed});
    }

    void sameSeedGivesTheSameFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("directory database") << "Data.dat";
        QTest::newRow("bookmark database") << "User.dat";
        QTest::newRow("reference page") << "Html/Slujbi/Gosorgany.html";
    }
    void sameSeedGivesTheSameFiles()
    {
        QFETCH(QString, file);
        const QByteArray first = fileBytes(m_city + QLatin1Char('/') + file);
        QVERIFY(!first.isEmpty());
        QVERIFY(first == fileBytes(m_twin + QLatin1Char('/') + file));
        QVERIFY(first != fileBytes(m_other + QLatin1Char('/') + file));
    }

    void regeneratingKeepsOtherFiles()
    {
        QCOMPARE(fileBytes(m_twin + QStringLiteral("/notes.txt")), QByteArray("mine"));
        QVERIFY(!QFile::exists(m_twin + QStringLiteral("/Data.dat.part")));
    }

    void everyBannerRowHasItsPicture()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        auto st = db.prepare(QStringLiteral("SELECT BANNER_NAME FROM Banners_Tab ORDER BY BANNER_NAME"));
        int rows = 0;
        QSet<int> hues;
        while (st.next()) {
            ++rows;
            const QString path = QStringLiteral("%1/Banners/%2.jpg").arg(m_city).arg(st.integer(0));
            const QImage picture(path, "JPG");
            QVERIFY2(!picture.isNull(), qPrintable(path));
            QCOMPARE(picture.size(), QSize(454, 208));
            // Drawn, not blank: the corner and the middle differ, and so do the banners' colours.
            QVERIFY(picture.pixel(20, 20) != picture.pixel(227, 180));
            hues << picture.pixelColor(12, 12).hsvHue() / 30;
        }
        QVERIFY(rows >= 33);
        QVERIFY(hues.size() >= 4);
        // Each placement is on a rubric link of its address that says the address has banners.
        QCOMPARE(
            count(db, QStringLiteral("SELECT count(*) FROM Banners_Tab b WHERE NOT EXISTS (SELECT 1 FROM "
                                     "ADDRESS_ACTIVITY a WHERE a.ADDRESS_ID = b.ADDRESS_ID AND "
                                     "a.ACTIVITY_ID = b.ACTIVITY_ID AND a.BANNER_BOOL = 'True')")),
            0);
    }

    // An update archive may carry Data.dat alone: the banner numbers are one catalogue for every seed and
    // size.
    void picturesServeAnotherDemoCity()
    {
        const QString bigger = m_dir.filePath(QStringLiteral("bigger"));
        demo::makeDemoCity({bigger, 1500, 77});
        for (const QString& city : {m_other, bigger}) {
            Database db(city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
            for (auto st = db.prepare(QStringLiteral("SELECT BANNER_NAME FROM Banners_Tab")); st.next();)
                QVERIFY(QFile::exists(QStringLiteral("%1/Banners/%2.jpg").arg(m_city).arg(st.integer(0))));
        }
    }

    void toolbarBannersAreStoredPictures()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        auto st = db.prepare(QStringLiteral("SELECT ID, Image, Last FROM Banners_Main_Tab"));
        int rows = 0, last = 0;
        while (st.next()) {
            ++rows;
            const QImage picture = QImage::fromData(st.blob(1), "JPG");
            QCOMPARE(picture.size(), QSize(450, 60));
            last += st.text(2) == QLatin1String("True");
        }
        QVERIFY(rows >= 10);
        QCOMPARE(last, 1);
    }

    void textIsWindows1251_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sql");
        QTest::newRow("firm names") << "Data.dat"
                                    << "SELECT NAME FROM FIRM";
        QTest::newRow("firm notes") << "Data.dat"
                                    << "SELECT NOTE FROM FIRM";
        QTest::newRow("full names") << "Data.dat"
                                    << "SELECT FULL_NAME FROM FIRM_FULL_NAME";
        QTest::newRow("streets") << "Data.dat"
                                 << "SELECT NAME FROM STREET";
        QTest::newRow("rubrics") << "Data.dat"
                                 << "SELECT NAME FROM ACTIVITY";
        QTest::newRow("telephone notes") << "Data.dat"
                                         << "SELECT NAME FROM Phone_Note";
        QTest::newRow("street kinds") << "Data.dat"
                                      << "SELECT NAME FROM MAP_STREET_PREFIX_LINKS";
        QTest::newRow("street keys") << "Data.dat"
                                     << "SELECT NAME FROM MAP_STREET_LINKS";
        QTest::newRow("street labels") << "Data.dat"
                                       << "SELECT NAME FROM MAP_STREET_NAMES";
        QTest::newRow("bookmark lists") << "User.dat"
                                        << "SELECT NAME FROM Favore_tab";
    }
    void textIsWindows1251()
    {
        QFETCH(QString, file);
        QFETCH(QString, sql);
        Database db(m_city + QLatin1Char('/') + file, Database::Access::ReadOnly);
        auto st = db.prepare(sql);
        int cyrillic = 0;
        while (st.next()) {
            const QByteArrayView bytes = st.bytes(0);
            QVERIFY2(cp1251Cyrillic(bytes), bytes.toByteArray().constData());
            if (std::any_of(bytes.begin(), bytes.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0xC0; })) {
                ++cyrillic;
                QVERIFY2(!validUtf8(bytes), qPrintable(fromCp1251(bytes)));
            }
        }
        QVERIFY(cyrillic > 0);
    }

    // Each row counts something in Data.dat that must lie between low and high.
    void directoryHasWhatTheProgramMeets_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        const int any = 1 << 30;
        QTest::newRow("a firm name with a single quote")
            << "SELECT count(*) FROM FIRM WHERE NAME = ?" << QStringLiteral("КАФЕ \"Д'АРТАНЬЯН\"") << 1 << 1;
        QTest::newRow("a firm name of more than 100 characters")
            << "SELECT count(*) FROM FIRM WHERE length(CAST(NAME AS BLOB)) > 100" << QString() << 1 << any;
        QTest::newRow("a Latin firm name") << "SELECT count(*) FROM FIRM WHERE NAME = ?"
                                           << "ALFA-TRADE" << 1 << any;
        QTest::newRow("names shared by several firms")
            << "SELECT count(*) FROM (SELECT NAME FROM FIRM GROUP BY NAME HAVING count(*) > 1)" << QString()
            << 1 << any;
        QTest::newRow("firms stored out of name order")
            << "SELECT count(*) FROM FIRM a JOIN FIRM b ON b.rowid = a.rowid + 1 WHERE a.NAME > b.NAME"
            << QString() << 50 << any;
        QTest::newRow("a third of firms with a note")
            << "SELECT count(*) FROM FIRM JOIN NOTE ON NOTE.ID = FIRM.NOTE_ID" << QString() << 40 << 100;
        QTest::newRow("the note repeated in FIRM.NOTE")
            << "SELECT count(*) FROM FIRM JOIN NOTE ON NOTE.ID = FIRM.NOTE_ID WHERE FIRM.NOTE <> NOTE.NAME"
            << QString() << 0 << 0;
        QTest::newRow("a note id without its note")
            << "SELECT count(*) FROM FIRM WHERE NOTE_ID <> 0 AND NOTE_ID NOT IN (SELECT ID FROM NOTE)"
            << QString() << 1 << any;
        QTest::newRow("every address has one to three rubrics")
            << "SELECT count(*) FROM (SELECT count(l.ACTIVITY_ID) n FROM ADDRESS a LEFT JOIN "
               "ADDRESS_ACTIVITY l "
               "ON l.ADDRESS_ID = a.ID GROUP BY a.ID HAVING n < 1 OR n > 3)"
            << QString() << 0 << 0;
        QTest::newRow("addresses in neighbouring cities")
            << "SELECT count(*) FROM ADDRESS WHERE CITY_ID <> 1" << QString() << 1 << any;
        QTest::newRow("rubrics under a parent rubric")
            << "SELECT count(*) FROM ACTIVITY c JOIN ACTIVITY p ON p.ID = c.PARENT_ID" << QString() << 100
            << any;
        QTest::newRow("both update announcements, not yet remembered")
            << "SELECT count(*) FROM SETTINGS WHERE NAME IN ('Prg_Update', 'Base_Update') AND REMEMBER = "
               "'False'"
            << QString() << 2 << 2;
        QTest::newRow("no index on firm names")
            << "SELECT count(*) FROM pragma_index_list('FIRM')" << QString() << 0 << 0;
        QTest::newRow("the card's lookups indexed")
            << "SELECT count(*) FROM sqlite_master WHERE type = 'index'" << QString() << 9 << 9;
        QTest::newRow("one street link per key")
            << "SELECT count(*) FROM (SELECT NAME FROM MAP_STREET_LINKS GROUP BY NAME HAVING count(*) > 1)"
            << QString() << 0 << 0;
        QTest::newRow("one link row per street key and house")
            << "SELECT count(*) FROM (SELECT street_id, NUMBER FROM MAP_LINK_TAB GROUP BY 1, 2 HAVING "
               "count(*) > 1)"
            << QString() << 0 << 0;
        QTest::newRow("every link row has its street link")
            << "SELECT count(*) FROM MAP_LINK_TAB WHERE street_id NOT IN (SELECT ID FROM MAP_STREET_LINKS)"
            << QString() << 0 << 0;
        QTest::newRow("no link row for house 0")
            << "SELECT count(*) FROM MAP_LINK_TAB WHERE NUMBER = '0' OR NUMBER LIKE '0 %'" << QString() << 0
            << 0;
    }
    void directoryHasWhatTheProgramMeets()
    {
        QFETCH(QString, sql);
        QFETCH(QString, parameter);
        QFETCH(int, low);
        QFETCH(int, high);
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        const qint64 n = count(db, sql, parameter);
        QVERIFY2(n >= low && n <= high, qPrintable(QString::number(n)));
    }

    void streetsOfEveryKind()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        QMap<QString, int> kinds;
        for (auto st = db.prepare(QStringLiteral("SELECT NAME FROM STREET")); st.next();) {
            const QStringList words = st.text(0).split(QLatin1Char(' '));
            // "ул." may stand anywhere; every other kind ends the name.
            if (words.contains(QStringLiteral("ул.")))
                ++kinds[QStringLiteral("ул.")];
            else
                ++kinds[words.last()];
        }
        const QStringList expected = {"ул.", "пер.", "пр.", "шоссе", "б-р", "пл."};
        QCOMPARE(QStringList(kinds.keys()).size(), expected.size());
        for (const QString& kind : expected)
            QVERIFY2(kinds.value(kind) > 0, qPrintable(kind));
    }

    // The card finds most own-city houses, each at the point the layout gives it on its street (or on
    // a street of the same key that has the house too), and leaves some unmapped.
    void houseLookupFindsMostOwnCityAddresses()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        const std::vector<AddressRow> rows = addressRows(db);
        QMultiHash<QString, int> streetsOfKey;
        for (const AddressRow& a : rows)
            if (a.cityId == 1 && !streetsOfKey.contains(a.streetKey(), a.streetId))
                streetsOfKey.insert(a.streetKey(), a.streetId);
        auto lookup = db.prepare(QString::fromLatin1(kHouseLookup));
        int asked = 0, found = 0;
        for (const AddressRow& a : rows) {
            if (a.cityId != 1 || a.number == 0)
                continue;
            ++asked;
            const std::optional<QPointF> p = lookUpHouse(lookup, a.streetKey(), a.houseKey());
            if (!p)
                continue;
            ++found;
            QVERIFY(demo::layout::cityRect().contains(*p));
            bool onAStreetOfTheKey = false;
            for (const int id : streetsOfKey.values(a.streetKey())) {
                const QPointF expected = demo::layout::housePoint(demo::layout::streetLine(id, kSeed),
                                                                  int(a.number), a.houseLetter());
                onAStreetOfTheKey |= distance(*p, expected) < 0.01;
            }
            QVERIFY2(onAStreetOfTheKey, qPrintable(a.street + QLatin1Char(' ') + a.houseKey()));
        }
        QVERIFY(asked > 150);
        QVERIFY2(found >= asked * 9 / 10 && found < asked,
                 qPrintable(QStringLiteral("%1 of %2").arg(found).arg(asked)));
    }

    // Only own-city addresses have points: another city's address finds none unless an own-city
    // address has the same street and house keys.
    void otherCitiesHaveNoPoints()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        const std::vector<AddressRow> rows = addressRows(db);
        QSet<QString> ownKeys;
        for (const AddressRow& a : rows)
            if (a.cityId == 1)
                ownKeys << a.streetKey() + QLatin1Char('|') + a.houseKey();
        auto lookup = db.prepare(QString::fromLatin1(kHouseLookup));
        int elsewhere = 0;
        for (const AddressRow& a : rows) {
            if (a.cityId == 1 || a.number == 0 ||
                ownKeys.contains(a.streetKey() + QLatin1Char('|') + a.houseKey()))
                continue;
            ++elsewhere;
            QVERIFY2(!lookUpHouse(lookup, a.streetKey(), a.houseKey()), qPrintable(a.street));
        }
        QVERIFY(elsewhere >= 5);
    }

    // A link row whose kind has no row in the prefix table is there, but the lookup does not find it.
    void kindlessLinkRowsAreNotFound()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        auto lookup = db.prepare(QString::fromLatin1(kHouseLookup));
        int kindless = 0;
        for (auto st = db.prepare(QStringLiteral(
                 "SELECT s.NAME, l.NUMBER FROM MAP_LINK_TAB l JOIN MAP_STREET_LINKS s ON s.ID = l.street_id "
                 "WHERE l.prefix_id NOT IN (SELECT ID FROM MAP_STREET_PREFIX_LINKS)"));
             st.next();) {
            ++kindless;
            QVERIFY(!lookUpHouse(lookup, st.text(0), st.text(1)));
        }
        QVERIFY(kindless >= 1 && kindless <= 12);
    }

    // The street search finds every mapped street, with the statement it runs, at a point of that
    // street's centre line; the labels use all three forms the search tries.
    void streetSearchFindsEveryMappedStreet()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        QMap<int, QString> streets;
        for (const AddressRow& a : addressRows(db))
            if (a.cityId == 1 && !a.streetKey().isEmpty())
                streets.insert(a.streetId, a.street);
        QVERIFY(streets.size() > 100);
        int forms[3] = {};
        for (auto it = streets.cbegin(); it != streets.cend(); ++it) {
            QString s = it.value();
            s.remove(QStringLiteral("ул."), Qt::CaseInsensitive);
            const StreetTypeSplit split = splitStreetType(lowerCase(trimBlanks(s)).left(100));
            const QString texts[3] = {split.name, split.name + QLatin1Char(' ') + split.type,
                                      split.type + QLatin1Char(' ') + split.name};
            auto search = db.prepare(QStringLiteral("SELECT ID, X, Y FROM MAP_STREET_NAMES WHERE Name = ") +
                                     sqlText(texts[0]) + QStringLiteral(" OR Name = ") + sqlText(texts[1]) +
                                     QStringLiteral(" OR Name = ") + sqlText(texts[2]));
            QVERIFY2(search.next(), qPrintable(it.value()));
            const QPointF p(search.real(1), search.real(2));
            QVERIFY(demo::layout::cityRect().contains(p));
            QVERIFY2(distanceToLine(p, demo::layout::streetLine(it.key(), kSeed).points) < 0.01,
                     qPrintable(it.value()));
            auto name = db.prepare(QStringLiteral("SELECT NAME FROM MAP_STREET_NAMES WHERE ID = ?"));
            name.bind(1, search.integer(0));
            QVERIFY(name.next());
            ++forms[std::find(texts, texts + 3, name.text(0)) - texts];
        }
        for (const int n : forms)
            QVERIFY(n > 0);
    }

    // The layout the map layers will be drawn from: every street inside the city, gently bent, its
    // houses one spacing apart, odd and even opposite each other.
    void layoutKeepsStreetsInTheCity()
    {
        using namespace demo::layout;
        const QRectF inside = cityRect().adjusted(100, 100, -100, -100);
        for (const quint32 seed : {1u, kSeed, 4294967295u}) {
            for (int id = 1; id <= 1500; ++id) {
                const StreetLine line = streetLine(id, seed);
                QVERIFY(line.points.size() >= 2 && line.points.size() <= 4);
                for (qsizetype i = 0; i < line.points.size(); ++i) {
                    QVERIFY(inside.contains(line.points[i]));
                    if (i >= 2) {
                        const QPointF a = line.points[i - 1] - line.points[i - 2],
                                      b = line.points[i] - line.points[i - 1];
                        const double cosine =
                            QPointF::dotProduct(a, b) / std::hypot(a.x(), a.y()) / std::hypot(b.x(), b.y());
                        const double turn = std::acos(std::clamp(cosine, -1.0, 1.0));
                        QVERIFY2(turn < 12.5 * std::numbers::pi / 180, qPrintable(QString::number(id)));
                    }
                }
                QCOMPARE(qRound(distance(housePoint(line, 1, {}), housePoint(line, 2, {}))),
                         2 * qRound(kHouseSetback));
                for (int n = 1; n <= 258; ++n) {
                    const double step = distance(housePoint(line, n, {}), housePoint(line, n + 2, {}));
                    QVERIFY2(std::abs(step - line.spacing) < 2,
                             qPrintable(QStringLiteral("%1: %2").arg(id).arg(n)));
                    QVERIFY(distance(housePoint(line, n, u"а"), housePoint(line, n, {})) < line.spacing);
                }
                QVERIFY(inside.contains(housePoint(line, 260, {})));
            }
        }
        QVERIFY(streetLine(7, kSeed).points != streetLine(8, kSeed).points);
        QVERIFY(streetLine(7, kSeed).points != streetLine(7, kSeed + 1).points);
    }

    void telephonesInBothStyles()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        const QRegularExpression city(QStringLiteral("^\\(\\d{4,5}\\) \\d{1,2}-\\d\\d-\\d\\d$"));
        const QRegularExpression mobile(QStringLiteral("^8-9\\d\\d-\\d{3}-\\d{4}$"));
        int cityNumbers = 0, mobiles = 0;
        for (auto st = db.prepare(QStringLiteral("SELECT NAME FROM Phone")); st.next();) {
            const QString phone = st.text(0);
            cityNumbers += city.match(phone).hasMatch();
            mobiles += mobile.match(phone).hasMatch();
            QVERIFY2(city.match(phone).hasMatch() || mobile.match(phone).hasMatch(), qPrintable(phone));
        }
        QVERIFY(cityNumbers > 0);
        QVERIFY(mobiles > 0);
    }

    void pagesAreWindows1251WithTheirCharset()
    {
        const QByteArray meta =
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        int present = 0, missing = 0;
        for (auto st =
                 db.prepare(QStringLiteral("SELECT NAME, HTML_PATH FROM FIRM WHERE HTML_BOOL = 'True'"));
             st.next();) {
            const QByteArray page = fileBytes(m_city + QStringLiteral("/Html/") + st.text(1));
            if (page.isEmpty()) {
                ++missing;
                continue;
            }
            ++present;
            QVERIFY(page.left(200).contains(meta));
            QVERIFY(page.contains(toCp1251(st.text(0).toHtmlEscaped())));
        }
        QVERIFY(present > 0);
        QCOMPARE(missing, 1); // one firm names a page the edition forgot to ship
        for (const char* name : {"Spravka.html", "Gosorgany.html"}) {
            const QByteArray page = fileBytes(m_city + QStringLiteral("/Html/Slujbi/") + QLatin1String(name));
            QVERIFY(page.left(200).contains(meta));
            QVERIFY(cp1251Cyrillic(page));
        }
    }

    void bookmarkListsWithTheDefaultOne()
    {
        Database user(m_city + QStringLiteral("/User.dat"), Database::Access::ReadOnly);
        QCOMPARE(count(user, QStringLiteral("SELECT count(*) FROM Favore_tab WHERE ID = 0 AND NAME = ?"),
                       QStringLiteral("По умолчанию")),
                 1);
        QVERIFY(count(user, QStringLiteral("SELECT count(*) FROM Favore_tab")) >= 2);
        QVERIFY(count(user, QStringLiteral("SELECT count(*) FROM Favore_firms WHERE Favore_ID = 0")) >= 3);
        QVERIFY(count(user, QStringLiteral("SELECT count(*) FROM Favore_firms WHERE Favore_ID = 1")) >= 3);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        const QString out = m_dir.filePath(QStringLiteral("cli"));
        QFile plain(m_dir.filePath(QStringLiteral("plain-file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        QTest::newRow("a small city") << QStringList{"--out", out, "--firms", "100", "--seed", "9"} << 0;
        QTest::newRow("no folder") << QStringList{"--firms", "100"} << 2;
        QTest::newRow("firms not a number") << QStringList{"--out", out, "--firms", "many"} << 2;
        QTest::newRow("too few firms") << QStringList{"--out", out, "--firms", "10"} << 2;
        QTest::newRow("negative seed") << QStringList{"--out", out, "--seed", "-1"} << 2;
        QTest::newRow("unknown option") << QStringList{"--out", out, "--colour", "red"} << 2;
        QTest::newRow("stray argument") << QStringList{"--out", out, "extra"} << 2;
        QTest::newRow("folder under a plain file")
            << QStringList{"--out", plain.fileName() + QStringLiteral("/city"), "--firms", "100"} << 1;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        const Run r = runTool(arguments);
        QCOMPARE(r.code, exitCode);
        if (exitCode != 0) {
            QVERIFY(r.out.isEmpty());
            return;
        }
        const QJsonObject summary = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(summary.value(QStringLiteral("firms")).toInt(), 100);
        for (const char* key : {"addresses", "rubrics", "banners", "toolbarBanners", "mapHouses", "seconds"})
            QVERIFY2(summary.contains(QLatin1String(key)), key);
        QVERIFY(r.out.endsWith('\n') && r.out.count('\n') == 1);
    }
};

QTEST_MAIN(TestDemoCity)
#include "tst_democity.moc"
