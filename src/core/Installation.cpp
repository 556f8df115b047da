/*
 * Looks for the files and banner data a program folder must have, stopping at the first problem
 * and returning it as text, with an empty string for none.
 */
#include "core/Installation.h"

#include "core/Database.h"
#include "core/ProgramFolder.h"

namespace tl {

QString missingInstallationFile(const ProgramFolder& folder)
{
    for (const char* name : {"Data.dat", "User.Dat"}) {
        if (!folder.exists(QLatin1String(name)))
            return QLatin1String(name);
    }
    return {};
}

QString bannerSetProblem(Database& data, const ProgramFolder& folder)
{
    // Pictures are checked while the rows are counted, so a missing picture is reported before too
    // few rows. A NULL BANNER_NAME reads as 0 and asks for Banners/0.jpg.
    auto banners = data.prepare(QStringLiteral("SELECT ADDRESS_ID, BANNER_NAME FROM Banners_Tab ORDER BY BANNER_NAME ASC"));
    int rows = 0;
    while (banners.next()) {
        ++rows;
        const QString picture = QStringLiteral("Banners/%1.jpg").arg(banners.integer(1));
        if (!folder.exists(picture))
            return QStringLiteral("missing banner picture %1").arg(picture);
    }
    if (rows <= 32)
        return QStringLiteral("Banners_Tab has %1 rows, at least 33 are required").arg(rows);

    // Only the number of rows matters here; no column is read.
    auto toolbar = data.prepare(QStringLiteral("SELECT ID, Image, Last\nFROM Banners_Main_Tab"));
    int toolbarRows = 0;
    while (toolbar.next())
        ++toolbarRows;
    if (toolbarRows <= 9)
        return QStringLiteral("Banners_Main_Tab has %1 rows, at least 10 are required").arg(toolbarRows);
    return {};
}

} // namespace tl
