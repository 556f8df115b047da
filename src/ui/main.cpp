// telmaris: the desktop program.
#include "core/Edition.h"
#include "core/ProgramFolder.h"
#include "ui/FirmsTab.h"
#include "ui/MainWindow.h"
#include "ui/ResultGrid.h"
#include "ui/StartupTiming.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Телмарис"));
    QApplication::setFont(QFont(QStringLiteral("Arial"), 9));

    // The standard dialogs and buttons speak Russian, as the rest of the program does.
    QTranslator qtRussian;
    // installTranslator keeps only a pointer, so the translator lives in main until exec()
    // returns. When no translation file is found, Qt's built-in texts stay.
    if (qtRussian.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtRussian);

    QStringList arguments = QApplication::arguments();
    const tl::ProgramFolder folder = tl::ProgramFolder::fromArguments(arguments, QApplication::applicationDirPath());

    tl::ui::TForm_Main window(folder, tl::EditionSettings::load(folder));
    // A false result ends the process with code 1 before a window is shown or the event loop
    // starts.
    if (!window.FormCreate())
        return 1;
    // Set up before show(), since no list can paint until the window is shown.
    tl::ui::watchFirstListPaint(window.firmsTab->Grid_TL);
    window.show();
    return QApplication::exec();
}
