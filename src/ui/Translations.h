// The program's Russian beyond its own texts: Qt's translation of its dialogs and messages (qtbase_ru
// from the system's Qt translations), the few texts of Qt's file dialogs that it lacks, and the save
// dialog's dates.
#pragma once

class QCoreApplication;
class QFileDialog;

namespace tl::ui {

// Installs the translations for the application's life and makes Russian the default locale; false
// when qtbase_ru is not installed, so the standard dialogs stay English.
bool installRussianTranslations(QCoreApplication* app);

// The exports' save dialog: "Экспорт в файл", the export file types, Qt's own widgets (so that their
// texts are translated and tests can drive them), the files' dates written the Russian way, and no
// minimise or maximise button.
void setUpExportDialog(QFileDialog* dialog);

} // namespace tl::ui
