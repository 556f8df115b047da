#include "banners/BannerChooser.h"

#include "core/Database.h"

#include <optional>
#include <tuple>

namespace tl {
namespace {

int rowCount(Statement& st)
{
    Rewind rewind(st);
    int rows = 0;
    while (st.next())
        ++rows;
    return rows;
}

// CurrentBanner holds the number as text of at most 7 characters.
QString bannerText(qint64 number)
{
    return QString::number(number).left(7);
}

} // namespace

// The row a choice takes, and the full count of the rows its statement returned.
struct BannerChooser::Pick {
    bool found = false;
    qint32 address = 0;
    qint64 number = 0;
    int rows = 0;
};

struct BannerChooser::Statements {
    explicit Statements(Database& db)
        : general(db.prepare(QStringLiteral(
              "SELECT ADDRESS_ID, BANNER_NAME FROM Banners_Tab ORDER BY COUNTER, BANNER_NAME ASC"))),
          generalExcept(db.prepare(
              QStringLiteral("SELECT ADDRESS_ID, BANNER_NAME FROM Banners_Tab Where BANNER_NAME <> "
                             ":BANNER_NAME ORDER BY COUNTER, BANNER_NAME ASC"))),
          firm(db.prepare(QStringLiteral(
              "SELECT ADDRESS_ID, BANNER_NAME FROM Banners_Tab WHERE ADDRESS_ID = :ADDRESS_ID"))),
          rubric(db.prepare(QStringLiteral(
              "SELECT ADDRESS_ID, BANNER_NAME FROM Banners_Tab WHERE ACTIVITY_ID = :ACTIVITY_ID"))),
          rubricLevel(
              db.prepare(QStringLiteral("SELECT ADDRESS_ID, BANNER_NAME FROM Banners_Tab WHERE ACTIVITY_ID = "
                                        ":ACTIVITY_ID AND BANNER_PRIORITY = :PRIORITY"))),
          searchLevel(
              db.prepare(QStringLiteral("SELECT ADDRESS_ID, BANNER_NAME FROM Banners_Tab WHERE ACTIVITY_ID = "
                                        ":ACTIVITY_ID AND BANNER_PRIORITY = :PRIORITY ORDER BY COUNTER1, "
                                        "BANNER_NAME ASC"))),
          tabLevel(
              db.prepare(QStringLiteral("SELECT ADDRESS_ID, BANNER_NAME FROM Banners_Tab WHERE ACTIVITY_ID = "
                                        ":ACTIVITY_ID AND BANNER_PRIORITY = :PRIORITY ORDER BY COUNTER2, "
                                        "BANNER_NAME ASC"))),
          raiseGeneral(db.prepare(QStringLiteral(
              "UPDATE Banners_Tab SET COUNTER = COUNTER + 1 WHERE BANNER_NAME = :BANNER_NAME"))),
          raiseSearch(db.prepare(QStringLiteral(
              "UPDATE Banners_Tab SET COUNTER1 = COUNTER1 + 1 WHERE BANNER_NAME = :BANNER_NAME"))),
          raiseTab(db.prepare(QStringLiteral(
              "UPDATE Banners_Tab SET COUNTER2 = COUNTER2 + 1 WHERE BANNER_NAME = :BANNER_NAME")))
    {
    }

    Statement general, generalExcept, firm, rubric, rubricLevel, searchLevel, tabLevel;
    Statement raiseGeneral, raiseSearch, raiseTab;

    Statement& raise(Counter counter)
    {
        switch (counter) {
        case Counter::General:
            return raiseGeneral;
        case Counter::Search:
            return raiseSearch;
        case Counter::Tab:
            break;
        }
        return raiseTab;
    }
};

// A banner row as the counting statements see it. NULL is kept apart from 0 because the statements
// treat it apart: it sorts before every number, matches no comparison, and NULL + 1 stays NULL.
struct BannerChooser::MemoryRow {
    std::optional<qint64> name;
    qint32 address = 0;
    std::optional<qint64> rubric;
    std::optional<qint64> priority;
    std::array<std::optional<qint64>, 3> counters; // COUNTER, COUNTER1, COUNTER2
};

// What a counting statement would pick among the rows in memory that it selects: the least counter,
// then the least number; strictly less, so among full ties the first in stored order wins, as the
// engine's sort keeps them.
template <typename Selects>
BannerChooser::Pick BannerChooser::leastInMemory(const MemoryRows& rows, Counter counter, Selects selects)
{
    const auto c = static_cast<size_t>(counter);
    const MemoryRow* best = nullptr;
    int selected = 0;
    for (const MemoryRow& row : rows) {
        if (!selects(row))
            continue;
        ++selected;
        if (!best || std::tie(row.counters[c], row.name) < std::tie(best->counters[c], best->name))
            best = &row;
    }
    if (!best)
        return {false, 0, 0, selected};
    return {true, best->address, best->name.value_or(0), selected};
}

BannerChooser::BannerChooser(Database& data) : m_data(data), m_st(std::make_unique<Statements>(data)) {}

BannerChooser::~BannerChooser() = default;

bool BannerChooser::countersInMemory() const
{
    return m_memory != nullptr;
}

void BannerChooser::BannerChoose(BannerState& state, BannerPage page)
{
    // A choice is whole or not made: the rotations and the firm index move only with a raised counter.
    const BannerState before = state;
    try {
        choose(state, page);
    } catch (...) {
        state = before;
        throw;
    }
}

void BannerChooser::choose(BannerState& state, BannerPage page)
{
    const QString previous = state.CurrentBanner;
    switch (page) {
    case BannerPage::Firms:
        if (state.SearchRubricMode) {
            if (state.FirmBannerMode)
                FirmWithBannerChoose(state);
            else
                rubricChoice(state, state.SearchRotation, Counter::Search, previous);
            return;
        }
        [[fallthrough]];
    case BannerPage::Bookmarks:
        if (state.FirmBannerMode) {
            FirmWithBannerChoose(state);
            return;
        }
        if (state.BannerClicked) {
            state.BannerClicked = false;
            state.FirmBannerIndex = 1;
        }
        generalChoice(state);
        return;
    case BannerPage::Rubrics:
        // The firm's own banners are not shown on the rubric tab.
        rubricChoice(state, state.TabRotation, Counter::Tab, previous);
        return;
    case BannerPage::Services:
    case BannerPage::Government:
        // The strip is hidden there: the banner shown stays.
        return;
    }
}

void BannerChooser::FirmWithBannerChoose(BannerState& state)
{
    Statement& st = m_st->firm;
    {
        Rewind rewind(st);
        st.bind(":ADDRESS_ID", state.FirmBannerAddress);
        for (int position = 1; st.next(); ++position) {
            if (position == state.FirmBannerIndex) {
                state.CurrentBanner = bannerText(st.integer(1));
                state.CurrentBannerAddress = static_cast<qint32>(st.integer(0));
                ++state.FirmBannerIndex;
                return; // no counter is raised for a firm's own banners
            }
        }
    }
    // The firm's banners are used up (or it has none): the rotation resumes.
    generalChoice(state);
    state.FirmBannerMode = false;
}

void BannerChooser::BannerPriorityClear(BannerState& state)
{
    state.TabRotation.clear();
    state.FirmBannerMode = false;
    state.FirmBannerAddress = 0;
}

void BannerChooser::BannerFirmsPriorityClear(BannerState& state)
{
    state.SearchRotation.clear();
    state.SearchRubricMode = false;
}

void BannerChooser::generalChoice(BannerState& state)
{
    const Pick pick = leastShownExcept(state.CurrentBanner);
    // No row: every row carries the number shown (or the table is empty), so that banner stays.
    if (!pick.found)
        return;
    state.CurrentBanner = bannerText(pick.number);
    state.CurrentBannerAddress = pick.address;
    raise(Counter::General, pick.number);
}

void BannerChooser::rubricChoice(BannerState& state, RubricRotation& rotation, Counter counter,
                                 const QString& previous)
{
    if (!rotation.Loaded)
        loadLevels(rotation);
    if (!rotation.HasBanners) {
        generalChoice(state);
        return;
    }
    const Pick pick = leastShown(counter, rotation.RubricId, rotation.Level);
    if (!pick.found) {
        // Nothing at Level: every banner of the rubric carries a priority outside 1-4, so TopLevel stayed
        // 4 with no rows. The strip still needs a picture, so the general rotation serves this rubric.
        generalChoice(state);
        return;
    }
    state.CurrentBanner = bannerText(pick.number);
    state.CurrentBannerAddress = pick.address;

    if (++rotation.ShownAtLevel == pick.rows) {
        // The pass is over; PassesLeft says which level the next pass shows.
        --rotation.PassesLeft;
        rotation.ShownAtLevel = 0;
        if (rotation.PassesLeft == 0) {
            rotation.Level = rotation.TopLevel;
            rotation.PassesLeft = rotation.TopLevel;
        } else {
            const int next = rotation.PassesLeft;
            rotation.Level =
                next <= 3 && rotation.LevelCount[next] != 0 ? static_cast<quint8>(next) : rotation.TopLevel;
        }
    }
    // The same picture chosen twice in a row is counted once.
    if (state.CurrentBanner != previous)
        raise(counter, pick.number);
}

void BannerChooser::loadLevels(RubricRotation& rotation)
{
    rotation.Loaded = true;
    m_st->rubric.bind(":ACTIVITY_ID", rotation.RubricId);
    if (rowCount(m_st->rubric) == 0)
        return;
    rotation.HasBanners = true;
    Statement& level = m_st->rubricLevel;
    level.bind(":ACTIVITY_ID", rotation.RubricId);
    for (int priority = 1; priority <= 4; ++priority) {
        level.bind(":PRIORITY", priority);
        const int rows = rowCount(level);
        rotation.LevelCount[priority] = static_cast<quint16>(rows);
        if (rows != 0)
            rotation.TopLevel = static_cast<quint8>(priority);
    }
    rotation.Level = rotation.TopLevel;
    rotation.PassesLeft = rotation.TopLevel;
}

BannerChooser::Pick BannerChooser::leastShownExcept(const QString& current)
{
    const bool exclude = !current.isEmpty();
    const qint64 shown = current.toLongLong();
    if (m_memory) {
        return leastInMemory(*m_memory, Counter::General,
                             [&](const MemoryRow& row) { return !exclude || (row.name && *row.name != shown); });
    }
    Pick pick;
    Statement& st = exclude ? m_st->generalExcept : m_st->general;
    Rewind rewind(st);
    if (exclude)
        st.bind(":BANNER_NAME", shown);
    if (st.next())
        pick = {true, static_cast<qint32>(st.integer(0)), st.integer(1), 1};
    return pick;
}

BannerChooser::Pick BannerChooser::leastShown(Counter counter, qint32 rubric, int level)
{
    if (m_memory) {
        return leastInMemory(*m_memory, counter, [&](const MemoryRow& row) {
            return row.rubric && *row.rubric == rubric && row.priority && *row.priority == level;
        });
    }
    Pick pick;
    Statement& st = counter == Counter::Search ? m_st->searchLevel : m_st->tabLevel;
    Rewind rewind(st);
    st.bind(":ACTIVITY_ID", rubric).bind(":PRIORITY", level);
    while (st.next()) {
        if (!pick.found) {
            pick.found = true;
            pick.address = static_cast<qint32>(st.integer(0));
            pick.number = st.integer(1);
        }
        ++pick.rows;
    }
    return pick;
}

void BannerChooser::raise(Counter counter, qint64 number)
{
    if (!m_memory) {
        Statement& st = m_st->raise(counter);
        Rewind rewind(st);
        try {
            st.bind(":BANNER_NAME", number).run();
            return;
        } catch (const DatabaseError& e) {
            // Only a file that cannot be written ("attempt to write a readonly database", or a folder
            // where the journal cannot be made) moves the counters to memory: failing there would stop
            // the strip on every tick, and memory keeps the rotation fair for the rest of the run. A
            // busy file is another window's or the command line's write: it fails this one choice, and
            // the counters stay in the file, where the other process's raises also go.
            if (e.kind() != DatabaseError::Kind::ReadOnly && !m_data.isReadOnly())
                throw;
            // The failed statement changed nothing, so the file's counters are the ones to start from.
            keepCountersInMemory();
        }
    }
    const auto c = static_cast<size_t>(counter);
    for (MemoryRow& row : *m_memory) {
        if (row.name && *row.name == number && row.counters[c])
            ++*row.counters[c];
    }
}

void BannerChooser::keepCountersInMemory()
{
    auto rows = std::make_unique<MemoryRows>();
    auto st = m_data.prepare(QStringLiteral("SELECT BANNER_NAME, ADDRESS_ID, ACTIVITY_ID, BANNER_PRIORITY, "
                                            "COUNTER, COUNTER1, COUNTER2 FROM Banners_Tab"));
    const auto value = [&st](int column) {
        return st.isNull(column) ? std::nullopt : std::optional<qint64>(st.integer(column));
    };
    while (st.next()) {
        rows->push_back({value(0),
                         static_cast<qint32>(st.integer(1)),
                         value(2),
                         value(3),
                         {value(4), value(5), value(6)}});
    }
    m_memory = std::move(rows);
}

qint32 bannerFirmId(Database& data, qint32 addressId)
{
    auto query = data.prepare(QStringLiteral("SELECT FIRM_ID\nFROM ADDRESS\nWHERE ID = :ADDRESS_ID"));
    query.bind(":ADDRESS_ID", addressId);
    return query.next() ? static_cast<qint32>(query.integer(0)) : 0;
}

} // namespace tl
