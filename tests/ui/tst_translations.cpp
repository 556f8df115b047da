// The program's Russian beyond its own texts: Qt's translation installed from the system, the file
// dialog's texts it lacks and its dates, and the system's reasons for failed file operations.
#include "core/FormState.h"
#include "core/SystemError.h"
#include "ui/Translations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cerrno>

using namespace tl;

class TestTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Before the translations (the command line and the other tests), the system's English; after them
    // Russian, from Qt where it has the text and from us where it has not.
    void systemErrorsSpeakEnglishUntranslated_data() { systemErrorsSpeakRussianOnceTranslated_data(); }
    void systemErrorsSpeakEnglishUntranslated()
    {
        QFETCH(int, error);
        QFETCH(QString, english);
        QCOMPARE(systemErrorText(error), english);
    }

    // The tests run in their order: the ones below see the program's translations.
    void qtsRussianIsInstalledFromTheSystem() { QVERIFY(ui::installRussianTranslations(qApp)); }

    void systemErrorsSpeakRussianOnceTranslated_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("russian");
        QTest::newRow("no such file: Qt's") << ENOENT << "No such file or directory"
                                           << "Файл или каталог не существует";
        QTest::newRow("permission: Qt's") << EACCES << "Permission denied" << "Доступ запрещён";
        QTest::newRow("read-only: ours") << EROFS << "Read-only file system"
                                         << "Файловая система доступна только для чтения";
        QTest::newRow("a folder in the way: ours") << EISDIR << "Is a directory" << "Это каталог";
    }
    void systemErrorsSpeakRussianOnceTranslated()
    {
        QFETCH(int, error);
        QFETCH(QString, russian);
        QCOMPARE(systemErrorText(error), russian);
    }

    // A window state that cannot be written, and a file Qt cannot open, tell why in Russian.
    void fileFailuresAreTold()
    {
        QTemporaryDir dir;
        const QString nowhere = dir.filePath(QStringLiteral("missing/telmaris.ini"));
        QCOMPARE(writeFormState(nowhere, QStringLiteral("Form_MainFormState"), {}),
                 QStringLiteral("Файл или каталог не существует"));
        QFile file(nowhere);
        QVERIFY(!file.open(QIODevice::WriteOnly));
        QCOMPARE(file.errorString(), QStringLiteral("Файл или каталог не существует"));
    }

    // The save dialog names a folder "Папка" and writes dates the Russian way, whatever the system's locale.
    void saveDialogSpeaksRussian()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Отчёты")));
        QFile file(dir.filePath(QStringLiteral("список.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(2700, 'x')) == 2700);
        file.close();
        QFileDialog dialog;
        ui::setUpExportDialog(&dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Экспорт в файл"));
        QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        dialog.setDirectory(dir.path());
        dialog.show();
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        QAbstractItemModel* model = view->model();
        QTRY_COMPARE(model->rowCount(view->rootIndex()), 2);
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        const auto named = [&](const QString& name) {
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                const QModelIndex i = model->index(r, 0, view->rootIndex());
                if (i.data().toString() == name)
                    return i;
            }
            return QModelIndex();
        };
        const QModelIndex folder = named(QStringLiteral("Отчёты"));
        QVERIFY(folder.isValid());
        QCOMPARE(folder.siblingAtColumn(1).data().toString(), QString());
        QCOMPARE(folder.siblingAtColumn(2).data().toString(), QStringLiteral("Папка"));
        const QDateTime modified = QFileInfo(dir.filePath(QStringLiteral("Отчёты"))).lastModified();
        QCOMPARE(folder.siblingAtColumn(3).data().toString(), russian.toString(modified, QLocale::ShortFormat));
        const QModelIndex list = named(QStringLiteral("список.txt"));
        QVERIFY(list.isValid());
        QCOMPARE(list.siblingAtColumn(1).data().toString(), russian.formattedDataSize(2700));
        // The column's caption is Qt's own translation.
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Дата изменения"));
        dialog.reject();
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
