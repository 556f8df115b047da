// The change-log window ("Что изменилось"): what the last applied update changed, first among the firms
// of the user's bookmark lists, then in the whole edition (new, closed and changed firms with their
// rubrics), filtered by a search box as the firm list's name search matches. A firm still in the
// directory opens its card in the firm list; the log prints and saves through the report layout.
#pragma once

#include "changes/ChangeLogModel.h"
#include "changes/EditionChanges.h"
#include "core/Edition.h"
#include "reports/ReportFile.h"
#include "reports/ReportLayout.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace tl {
class Database;
}

namespace tl::ui {

class ChangeLogWindow : public QDialog {
    Q_OBJECT
public:
    ChangeLogWindow(EditionSettings edition, QWidget* parent = nullptr);

    // Reads the log at logPath and the bookmarks it touches from user (may be null). False, with why,
    // when there is no readable log.
    bool load(const QString& logPath, Database* user, QString* why = nullptr);
    // The same from a log in memory (tests).
    void setLog(ChangeLog log, std::vector<BookmarkChange> bookmarks);

    const ChangeLog& log() const { return m_log; }
    ChangeFilter filter() const;
    ChangeLogModel* model(ChangeLogModel::Part part) const;

    void Print_ButtonClick();
    void Save_ButtonClick();
    // Writes the log, filtered as shown, to fileName (its ending added as the save dialog adds it) in
    // the format of the dialog's file type (1-based). False when nothing was written.
    bool saveTo(const QString& fileName, int filterIndex);

    // Seams for tests: the preview (default: the print preview dialog), the save dialog's answer (the
    // file name and its 1-based file type; an empty name when cancelled), and a failure's message.
    std::function<void(const ReportContent&)> preview;
    std::function<QString(int& filterIndex)> askFile;
    std::function<void(const QString&)> showFailure;

Q_SIGNALS:
    // A firm of the log that the directory holds was opened (double click or Enter).
    void firmChosen(qint32 firmId);

protected:
    // The window's first size is bounded by a smaller screen, so its buttons stay on it.
    void showEvent(QShowEvent* event) override;

private:
    QLabel* Summary_Label = nullptr;
    QLineEdit* Search_Edit = nullptr;
    QTableView* Bookmarks_Grid = nullptr;
    QTabWidget* Edition_Tabs = nullptr;
    QTableView* New_Grid = nullptr;
    QTableView* Closed_Grid = nullptr;
    QTableView* Changed_Grid = nullptr;
    QPushButton* Print_Button = nullptr;
    QPushButton* Save_Button = nullptr;

    QTableView* grid(ChangeLogModel* model, const QString& name);
    void applyFilter();
    void updateTexts();
    ReportTitle title() const;

    EditionSettings m_edition;
    ChangeLog m_log;
    std::vector<BookmarkChange> m_bookmarks;
    ChangeLogModel* m_models[4] = {};
};

} // namespace tl::ui
