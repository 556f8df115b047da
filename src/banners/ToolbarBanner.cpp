#include "banners/ToolbarBanner.h"

#include "core/Database.h"

namespace tl {

namespace {

// The row after the first marked row; running past the last row without one goes back to the first.
// The last row's own mark is never consulted.
std::optional<ToolbarBanner> rowToShow(Database& data)
{
    std::optional<ToolbarBanner> first;
    auto rows = data.prepare(QStringLiteral("SELECT ID, Image, Last\nFROM Banners_Main_Tab"));
    bool previousMarked = false;
    while (rows.next()) {
        if (!first)
            first = ToolbarBanner{rows.integer(0), rows.blob(1), false};
        else if (previousMarked)
            return ToolbarBanner{rows.integer(0), rows.blob(1), false};
        previousMarked = rows.boolean(2);
    }
    return first;
}

} // namespace

std::optional<ToolbarBanner> chooseToolbarBanner(Database& data)
{
    // The mark is read and moved under one write lock: two starts at once show two successive rows and
    // leave one mark, and a kill leaves never two marks or none. A busy file (another start holding the
    // lock beyond the busy time-out) fails the start; any other refusal of the lock is a read-only
    // installation, which still shows its banner, and the next start then shows the same one.
    std::optional<Transaction> lock;
    try {
        lock.emplace(data);
    } catch (const DatabaseError& e) {
        if (e.busy())
            throw;
    }
    std::optional<ToolbarBanner> shown = rowToShow(data);
    if (!shown || !lock)
        return shown;
    try {
        data.execute(QStringLiteral("UPDATE Banners_Main_Tab SET last = 'False' Where last = 'True'"));
        auto mark = data.prepare(QStringLiteral("UPDATE Banners_Main_Tab SET last = 'True' Where Id = :ID"));
        mark.bind(":ID", shown->id).run();
        lock->commit();
        shown->markMoved = true;
    } catch (const DatabaseError& e) {
        // A full disk, for one: the banner is shown all the same, the mark stays where it was.
        if (e.busy())
            throw;
    }
    return shown;
}

} // namespace tl
