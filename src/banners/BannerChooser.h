// The choice of the next strip banner: the general rotation by show counters, a firm's own banners in
// stored order, and a rubric's rotation in passes by priority. Logic only: the window holds the state
// and shows the picture of the number chosen.
#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

namespace tl {

class Database;

// The kind of main page shown, numbered as the window's page kinds (not the tabs' screen order).
enum class BannerPage { Firms = 0, Rubrics = 1, Bookmarks = 2, Services = 3, Government = 4 };

// The rotation of one rubric context. The level counts are read once per rubric and kept here until
// the rubric changes.
struct RubricRotation {
    qint32 RubricId = 0;                 // ACTIVITY.ID; 0 when none
    bool Loaded = false;                 // the level counts have been read for RubricId
    bool HasBanners = false;             // the rubric has at least one row in Banners_Tab
    quint8 TopLevel = 4;                 // the highest priority 1-4 that has banners
    quint8 Level = 4;                    // the priority now being shown
    quint8 ShownAtLevel = 0;             // choices made at Level in the current pass
    quint8 PassesLeft = 0;               // countdown of the passes of the current cycle
    std::array<quint16, 5> LevelCount{}; // rows at priority 1..4, indexed by priority; [0] is unused

    // Back to the empty rotation: no rubric, nothing read, levels 4.
    void clear() { *this = RubricRotation{}; }
};

// The selection state: one instance serves every page for the life of the program.
struct BannerState {
    QString CurrentBanner; // number of the banner shown, decimal, at most 7 characters; empty: none yet
    qint32 CurrentBannerAddress = 0; // ADDRESS_ID of the banner shown; 0 when none (a click clears it)
    bool FirmBannerMode = false;     // the firm selected last has banners still to be shown
    qint32 FirmBannerAddress = 0;    // the address whose banners firm-banner mode shows
    quint8 FirmBannerIndex = 1;      // 1-based position of that address's next banner
    bool BannerClicked = false;    // set by a click on the strip; the next general choice restarts the index
    bool SearchRubricMode = false; // the firm list shows an extended search restricted to a rubric
    bool SkipFirmBannerOnce = false; // the next firm card of the firm list keeps the rotation
    RubricRotation TabRotation;      // the rubric tab's rubric; counter COUNTER2
    RubricRotation SearchRotation;   // the extended search's rubric; counter COUNTER1
};

// Chooses banners from Data.dat and raises their show counters there. Statements are prepared once and
// every number reaches them as a bound value.
//
// When a counter cannot be written because Data.dat or its folder is read-only, the chooser reads all
// banner rows with their three counters once and from then on counts and orders in memory, exactly as
// the statements would on a writable file; a choice then never fails for want of a write. A file that
// another process keeps locked beyond the busy time-out is not read-only: that one choice fails.
class BannerChooser {
public:
    explicit BannerChooser(Database& data);
    ~BannerChooser();
    BannerChooser(const BannerChooser&) = delete;
    BannerChooser& operator=(const BannerChooser&) = delete;

    // Chooses the next banner for the page shown and leaves it in CurrentBanner and CurrentBannerAddress.
    // The reference pages (no strip) leave everything as it is. When a read or a counter raise fails
    // (DatabaseError; busy() when another process held the file too long), the state is left as it was
    // before the call, so the banner shown stays and the next call makes the same choice again.
    void BannerChoose(BannerState& state, BannerPage page);

    // The firm-banner step: the next of FirmBannerAddress's banners in stored order, or, when they are
    // used up, the general choice and the end of firm-banner mode. BannerChoose calls it while
    // FirmBannerMode is on.
    void FirmWithBannerChoose(BannerState& state);

    // Resets the rubric tab's rotation and ends firm-banner mode; the rubric list calls it whenever its
    // selected rubric changes and then sets TabRotation.RubricId. A banner click keeps no state to clear:
    // the firm list shows the advertiser at once.
    static void BannerPriorityClear(BannerState& state);

    // Resets the extended search's rotation and leaves SearchRubricMode.
    static void BannerFirmsPriorityClear(BannerState& state);

    // True once a counter write has met a read-only file and the counters are kept in memory.
    bool countersInMemory() const;

private:
    enum class Counter { General, Search, Tab }; // COUNTER, COUNTER1, COUNTER2
    struct Pick;
    struct Statements;
    struct MemoryRow;
    using MemoryRows = std::vector<MemoryRow>;

    void choose(BannerState& state, BannerPage page);
    void generalChoice(BannerState& state);
    void rubricChoice(BannerState& state, RubricRotation& rotation, Counter counter, const QString& previous);
    void loadLevels(RubricRotation& rotation);
    Pick leastShown(Counter counter, qint32 rubric, int level);
    Pick leastShownExcept(const QString& current);
    template <typename Selects>
    static Pick leastInMemory(const MemoryRows& rows, Counter counter, Selects selects);
    void raise(Counter counter, qint64 number);
    void keepCountersInMemory();

    Database& m_data;
    std::unique_ptr<Statements> m_st;
    std::unique_ptr<MemoryRows> m_memory; // set once a counter write has met a read-only file
};

// The firm of the address a banner advertises (Query_Banner_FirmID), or 0 when the address has none.
qint32 bannerFirmId(Database& data, qint32 addressId);

} // namespace tl
