#include "banners/ToolbarBanner.h"

#include "core/Database.h"

namespace tl {

std::optional<ToolbarBanner> chooseToolbarBanner(Database& data)
{
    std::optional<ToolbarBanner> first, shown;
    {
        auto rows = data.prepare(QStringLiteral("SELECT ID, Image, Last\nFROM Banners_Main_Tab"));
        // The row after a marked row is shown; running past the last row without one goes back to the
        // first. The last row's own mark is never consulted.
        bool previousMarked = false;
        while (rows.next()) {
            if (!first) {
                first = ToolbarBanner{rows.integer(0), rows.blob(1), false};
            } else if (previousMarked) {
                shown = ToolbarBanner{rows.integer(0), rows.blob(1), false};
                break;
            }
            previousMarked = rows.boolean(2);
        }
    }
    if (!shown)
        shown = std::move(first);
    if (!shown)
        return std::nullopt;

    // The mark moves in one transaction: never two marks or none after a crash, and one write to disk.
    try {
        data.execute(QStringLiteral("BEGIN"));
        data.execute(QStringLiteral("UPDATE Banners_Main_Tab SET last = 'False' Where last = 'True'"));
        auto mark = data.prepare(QStringLiteral("UPDATE Banners_Main_Tab SET last = 'True' Where Id = :ID"));
        mark.bind(":ID", shown->id).run();
        data.execute(QStringLiteral("COMMIT"));
        shown->markMoved = true;
    } catch (const DatabaseError&) {
        // A read-only installation still shows its banner; the next start then shows the same one.
        data.rollbackQuietly();
    }
    return shown;
}

} // namespace tl
