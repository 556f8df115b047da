#include "ui/Translations.h"

#include "reports/ReportFile.h"
#include "ui/ScreenFit.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace tl::ui {
namespace {

// Texts of Qt's file dialogs that its Russian translation (Qt 6.4) leaves in English: the file type
// column names a folder "Folder".
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct {
            const char* source;
            const char* text;
        } texts[] = {{"Folder", "Папка"}, {"File", "Файл"}, {"Drive", "Диск"}, {"%1 File", "Файл %1"}};
        for (const auto& t : texts) {
            if (std::strcmp(source, t.source) == 0)
                return QString::fromUtf8(t.text);
        }
        return {};
    }
};

// The file dialog's model writes dates and sizes in the system's locale, which is rarely Russian on a
// Linux desktop: those columns are written again the Russian way.
class RussianFileDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // QFileSystemModel's "Size" and "Date Modified".
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files) {
            const QLocale russian(QLocale::Russian, QLocale::Russia);
            const QModelIndex file = mapToSource(index);
            if (index.column() == kDateColumn)
                return russian.toString(files->lastModified(file), QLocale::ShortFormat);
            if (index.column() == kSizeColumn && !files->isDir(file))
                return russian.formattedDataSize(files->size(file));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

bool installRussianTranslations(QCoreApplication* app)
{
    // Numbers, sizes and the file types' names in Qt's widgets follow the default locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Installed first, so Qt's own translation is asked before it.
    QCoreApplication::installTranslator(new MissingQtTexts(app));
    auto* qt = new QTranslator(app);
    if (!qt->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

void setUpExportDialog(QFileDialog* dialog)
{
    dialog->setWindowTitle(QStringLiteral("Экспорт в файл"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(exportFilters());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowFlags(kModalDialogFlags);
    dialog->setProxyModel(new RussianFileDates(dialog));
}

} // namespace tl::ui
