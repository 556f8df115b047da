// telmaris: the desktop program.
#include "core/Edition.h"
#include "core/ProgramFolder.h"
#include "ui/MainWindow.h"
#include "ui/ProgramIcon.h"
#include "ui/StartupTiming.h"
#include "ui/Translations.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Телмарис"));
    QApplication::setFont(QFont(QStringLiteral("Arial"), 9));

    // The standard dialogs, buttons and system messages speak Russian, as the rest of the program does.
    tl::ui::installRussianTranslations(&app);
    // Every window's icon, the splash and the start-up error dialog included; the desktop entry's name
    // lets a desktop match the windows to the menu entry.
    QApplication::setWindowIcon(tl::ui::programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("telmaris"));

    QStringList arguments = QApplication::arguments();
    const tl::ProgramFolder folder = tl::ProgramFolder::fromArguments(arguments, QApplication::applicationDirPath());

    tl::ui::TForm_Main window(folder, tl::EditionSettings::load(folder));
    if (!window.FormCreate())
        return 1;
    tl::ui::watchFirstListPaint(window.firmList());
    window.show();
    return QApplication::exec();
}
