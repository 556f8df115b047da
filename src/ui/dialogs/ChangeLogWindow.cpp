/*
 * Shows one change log in four tables, one for the bookmarks and three in tabs for the whole
 * edition, and prints or saves it. The load method reads the log and works out the bookmark
 * changes, then setLog keeps both in the window and passes them to the four models. The search box
 * is the one source of the filter: the tables, the printed report and the saved file all take it
 * from there. After the log or the filter changes, the tab titles are counted again from the
 * models, so the models have to be updated first.
 */
#include "ui/dialogs/ChangeLogWindow.h"

#include "changes/ChangeLogReport.h"
#include "changes/ChangeLogStore.h"
#include "changes/ChangeLogWords.h"
#include "core/Database.h"
#include "texts/ChangeLogTexts.h"
#include "ui/Guard.h"
#include "ui/ScreenFit.h"
#include "ui/Translations.h"
#include "ui/dialogs/ReportWindow.h"
#include "ui/widgets/ReadableRows.h"

#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::ui {

// The models come first because each grid is given its model when it is built. The default
// preview, askFile and showFailure are set here too, so a caller that wants its own must assign
// them after construction.
ChangeLogWindow::ChangeLogWindow(EditionSettings edition, QWidget* parent)
    : QDialog(parent), m_edition(std::move(edition))
{
    setObjectName(QStringLiteral("ChangeLog_Form"));
    setWindowTitle(QStringLiteral("Что изменилось"));
    // Not modal, so the user can go on working in the other windows while the log stays open.
    setModal(false);
    resize(900, 620);
    // Each model sits at the index equal to its Part value. The grids below and model() look it up
    // that way, so the four parts must keep the values 0 to 3.
    for (int p = 0; p < 4; ++p)
        m_models[p] = new ChangeLogModel(ChangeLogModel::Part(p),
                                         ChangeLogTexts::columns(ChangeLogModel::Part(p)), this);

    auto* layout = new QVBoxLayout(this);
    Summary_Label = new QLabel(this);
    Summary_Label->setObjectName(QStringLiteral("Summary_Label"));
    Summary_Label->setWordWrap(true);
    layout->addWidget(Summary_Label);

    auto* searchRow = new QHBoxLayout;
    auto* searchLabel = new QLabel(QStringLiteral("Поиск по названию:"), this);
    Search_Edit = new QLineEdit(this);
    Search_Edit->setObjectName(QStringLiteral("Search_Edit"));
    Search_Edit->setClearButtonEnabled(true);
    searchLabel->setBuddy(Search_Edit);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(Search_Edit, 1);
    layout->addLayout(searchRow);
    // Filtering is a pass over names in memory, so it follows every keystroke.
    connect(Search_Edit, &QLineEdit::textChanged, this, [this] { applyFilter(); });

    auto* bookmarksTitle = new QLabel(QStringLiteral("<b>Ваши закладки</b>"), this);
    layout->addWidget(bookmarksTitle);
    Bookmarks_Grid = grid(m_models[int(ChangeLogModel::Part::Bookmarks)], QStringLiteral("Bookmarks_Grid"));
    Bookmarks_Grid->setAccessibleName(QStringLiteral("Ваши закладки"));
    layout->addWidget(Bookmarks_Grid, 2);

    auto* editionTitle = new QLabel(QStringLiteral("<b>Всё издание</b>"), this);
    layout->addWidget(editionTitle);
    Edition_Tabs = new QTabWidget(this);
    Edition_Tabs->setObjectName(QStringLiteral("Edition_Tabs"));
    New_Grid = grid(m_models[int(ChangeLogModel::Part::New)], QStringLiteral("New_Grid"));
    Closed_Grid = grid(m_models[int(ChangeLogModel::Part::Closed)], QStringLiteral("Closed_Grid"));
    Changed_Grid = grid(m_models[int(ChangeLogModel::Part::Changed)], QStringLiteral("Changed_Grid"));
    // The titles stay empty until updateTexts sets them by position, so the order here (new,
    // closed, changed) must match the indexes 0, 1 and 2 used there.
    Edition_Tabs->addTab(New_Grid, QString());
    Edition_Tabs->addTab(Closed_Grid, QString());
    Edition_Tabs->addTab(Changed_Grid, QString());
    Edition_Tabs->setAccessibleName(QStringLiteral("Всё издание"));
    New_Grid->setAccessibleName(QStringLiteral("Новые фирмы"));
    Closed_Grid->setAccessibleName(QStringLiteral("Закрывшиеся фирмы"));
    Changed_Grid->setAccessibleName(QStringLiteral("Изменившиеся фирмы"));
    layout->addWidget(Edition_Tabs, 3);

    auto* buttons = new QHBoxLayout;
    Print_Button = new QPushButton(QStringLiteral("Печать"), this);
    Print_Button->setObjectName(QStringLiteral("Print_Button"));
    Save_Button = new QPushButton(QStringLiteral("Сохранить"), this);
    Save_Button->setObjectName(QStringLiteral("Save_Button"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(Print_Button);
    buttons->addWidget(Save_Button);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(Print_Button, &QPushButton::clicked, this, &ChangeLogWindow::Print_ButtonClick);
    connect(Save_Button, &QPushButton::clicked, this, &ChangeLogWindow::Save_ButtonClick);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    preview = [this](const ReportContent& content) { showReportPreview(this, content); };
    askFile = [this](int& filterIndex) {
        QFileDialog dialog(this);
        setUpExportDialog(&dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        // indexOf counts from 0 and the file types from 1, so the third filter in the list gives
        // 3. A filter that is not in the list gives -1 and so 0.
        filterIndex = int(exportFilters().indexOf(dialog.selectedNameFilter())) + 1;
        return dialog.selectedFiles().front();
    };
    showFailure = [this](const QString& text) { QMessageBox::warning(this, QStringLiteral("Телмарис"), text); };
    // Comes last because it needs the models, the tabs and the summary label; it gives the tabs
    // their first titles, before a log is loaded.
    updateTexts();
}

// The view shows the model directly, with no sorting or filtering proxy between them, so a row
// number from the view can be passed straight to the model when a firm is opened.
QTableView* ChangeLogWindow::grid(ChangeLogModel* model, const QString& name)
{
    auto* view = new QTableView(this);
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    // A view does not take ownership of its delegate; the view as parent is what deletes it.
    view->setItemDelegate(new ReadableRowsDelegate(view));
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setDefaultSectionSize(220);
    // Double click and Enter: the firm's card in the firm list, when the directory still has the firm.
    connect(view, &QTableView::activated, this, [this, model](const QModelIndex& index) {
        if (index.isValid() && model->inDirectory(index.row()))
            Q_EMIT firmChosen(model->firmId(index.row()));
    });
    return view;
}

// On a failed read it returns before setLog, so the window keeps the log it had. Without a user
// database the log still loads, with no bookmark changes.
bool ChangeLogWindow::load(const QString& logPath, Database* user, QString* why)
{
    Problem<ChangeLogProblem> problem;
    std::optional<ChangeLog> log = ChangeLogStore::read(logPath, &problem);
    if (!log) {
        if (why)
            *why = ChangeLogTexts::problem(problem, logPath);
        return false;
    }
    std::vector<BookmarkChange> bookmarks;
    // Must run before the call to setLog, which moves the log away.
    if (user)
        bookmarks = bookmarkChanges(*log, *user);
    setLog(std::move(*log), std::move(bookmarks));
    return true;
}

void ChangeLogWindow::setLog(ChangeLog log, std::vector<BookmarkChange> bookmarks)
{
    m_log = std::move(log);
    m_bookmarks = std::move(bookmarks);
    for (ChangeLogModel* model : m_models) {
        // Text already in the search box goes on filtering when a new log arrives.
        model->setFilter(filter());
        model->setLog(m_log, m_bookmarks);
    }
    // Columns as wide as their texts (the header samples the first rows), none wider than a third of
    // the window, so the old and new values stay in sight; the last column takes what is left.
    for (QTableView* view : {Bookmarks_Grid, New_Grid, Closed_Grid, Changed_Grid}) {
        view->resizeColumnsToContents();
        // At a window width of 900, a column that asks for 420 is cut to 300 and one of 180 stays
        // as it is. The loop stops before the last column, which stretches.
        for (int c = 0; c + 1 < view->model()->columnCount(); ++c)
            view->setColumnWidth(c, std::min(view->columnWidth(c), width() / 3));
    }
    updateTexts();
}

ChangeFilter ChangeLogWindow::filter() const
{
    return ChangeFilter(Search_Edit->text());
}

ChangeLogModel* ChangeLogWindow::model(ChangeLogModel::Part part) const
{
    return m_models[int(part)];
}

// The widths of the columns are left alone here, so they do not jump while the user types.
void ChangeLogWindow::applyFilter()
{
    const ChangeFilter f = filter();
    for (ChangeLogModel* model : m_models)
        model->setFilter(f);
    updateTexts();
}

void ChangeLogWindow::updateTexts()
{
    const auto count = [this](ChangeLogModel::Part part) {
        const ChangeLogModel* m = model(part);
        // With 12 new firms of which 3 match the search, the tab reads "Новые (3 из 12)"; when the
        // filter hides nothing, just "Новые (12)".
        return m->rowCount() == m->totalCount() ? QString::number(m->totalCount())
                                                : QStringLiteral("%1 из %2").arg(m->rowCount()).arg(m->totalCount());
    };
    Edition_Tabs->setTabText(0, QStringLiteral("Новые (%1)").arg(count(ChangeLogModel::Part::New)));
    Edition_Tabs->setTabText(1, QStringLiteral("Закрылись (%1)").arg(count(ChangeLogModel::Part::Closed)));
    Edition_Tabs->setTabText(2, QStringLiteral("Изменились (%1)").arg(count(ChangeLogModel::Part::Changed)));
    QString summary;
    // A log can be read and still carry a problem of its own; the summary then says so instead of
    // giving counts.
    if (!m_log.problem.isEmpty()) {
        summary = QStringLiteral("Изменения этого обновления определить не удалось.");
    } else {
        // These counts come from the log and not from the models, so the search does not change
        // them.
        summary = QStringLiteral("Обновление от %1: новых фирм — %2, закрылись — %3, изменились — %4.")
                      .arg(changeLogDateText(m_log.edition))
                      .arg(m_log.added.size())
                      .arg(m_log.closed.size())
                      .arg(m_log.changed.size());
        summary += m_bookmarks.empty() ? QStringLiteral(" Фирм из ваших закладок это не коснулось.")
                                       : QStringLiteral(" Изменения в ваших закладках: %1.").arg(m_bookmarks.size());
    }
    Summary_Label->setText(summary);
}

void ChangeLogWindow::showEvent(QShowEvent* event)
{
    fitToScreen(this);
    QDialog::showEvent(event);
}

// Dated the day of printing or saving, not the day of the update.
ReportTitle ChangeLogWindow::title() const
{
    return ReportTitle::fromEdition(m_edition, QDate::currentDate());
}

void ChangeLogWindow::Print_ButtonClick()
{
    guarded(this, [this] { preview(changeLogReport(m_log, m_bookmarks, filter(), title())); });
}

void ChangeLogWindow::Save_ButtonClick()
{
    guarded(this, [this] {
        // Stays 0 if askFile does not set it. An empty name means the user cancelled, and nothing
        // more happens.
        int filterIndex = 0;
        const QString fileName = askFile(filterIndex);
        if (!fileName.isEmpty())
            saveTo(fileName, filterIndex);
    });
}

// An unknown file type or an empty name returns false without a message; only an export that was
// tried and failed calls showFailure.
bool ChangeLogWindow::saveTo(const QString& fileName, int filterIndex)
{
    const ExportKind kind = exportKindOfFilter(filterIndex);
    if (kind == ExportKind::None || fileName.isEmpty())
        return false;
    // Both the export and the failure message use this path, so the message names the file with
    // its ending.
    const QString path = withExportEnding(fileName, kind);
    ExportInfo info;
    info.creator = m_edition.publisherSite;
    const ExportResult r = exportChangeLog(m_log, m_bookmarks, filter(), title(), kind, path, info);
    if (!r.ok)
        showFailure(exportFailureText(path, r.error));
    return r.ok;
}

} // namespace tl::ui
