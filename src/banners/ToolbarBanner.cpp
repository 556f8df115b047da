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

    try {
        data.execute(QStringLiteral("UPDATE Banners_Main_Tab SET last = 'False' Where last = 'True'"));
        auto mark = data.prepare(QStringLiteral("UPDATE Banners_Main_Tab SET last = 'True' Where Id = :ID"));
        mark.bind(":ID", shown->id).run();
        shown->markMoved = true;
    } catch (const DatabaseError&) {
        // A read-only installation still shows its banner; the next start then shows the same one.
    }
    return shown;
}

} // namespace tl
