/*
 * Turns a click on print or save into a report on the page being shown. Both click handlers stop
 * the banner timer first and set it going again at the end. For the three firm pages they meet in
 * runReport, which settles the operation from the page, the export file name and the search state,
 * collects the firms from that page's model, and then either writes a file or builds the content
 * for the preview. The two reference pages bypass this and go straight to the preview.
 * setDirectory has to supply a database before the first firm report, because runReport
 * dereferences it.
 */
#include "ui/ReportActions.h"

#include "directory/FirmListModel.h"
#include "directory/ListRowsModel.h"
#include "reports/ReferenceReports.h"
#include "reports/ReportExport.h"
#include "ui/Guard.h"
#include "ui/Translations.h"
#include "ui/dialogs/ReportWindow.h"
#include "ui/pages/ActivityTab.h"
#include "ui/pages/FavoritTab.h"
#include "ui/pages/FirmsTab.h"
#include "ui/widgets/ResultGrid.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <utility>

namespace tl::ui {

// The preview, the failure message and the replace question get their default windows here, so a
// replacement has to be assigned after construction.
ReportActions::ReportActions(std::function<PageKind()> activePage, Firms_Tab* firms, Activity_Tab* rubrics,
                             Favorit_Tab* bookmarks, QWidget* window)
    : QObject(window), m_activePage(std::move(activePage)), m_firms(firms), m_rubrics(rubrics),
      m_bookmarks(bookmarks), m_window(window)
{
    setObjectName(QStringLiteral("ReportActions"));
    ShowReport_Form = new TShowReport_Form(window);
    SaveTextDialog = new QFileDialog(window);
    SaveTextDialog->setObjectName(QStringLiteral("SaveTextDialog"));
    setUpExportDialog(SaveTextDialog);
    preview = [this](const ReportContent& content) { showReportPreview(m_window, content); };
    showFailure = [this](const QString& text) {
        QMessageBox::warning(m_window, QStringLiteral("Телмарис"), text);
    };
    // Only an explicit Yes lets the file be replaced; No is the default button.
    confirmReplace = [this](const QString& path) {
        return QMessageBox::question(m_window, QStringLiteral("Экспорт в файл"),
                                     QStringLiteral("Файл %1 уже существует.\nЗаменить его?")
                                         .arg(QDir::toNativeSeparators(path)),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
}

ReportActions::~ReportActions() = default;

// The database pointer is only stored, so the database must outlive its use in reports.
void ReportActions::setDirectory(Database* data, EditionSettings edition)
{
    m_data = data;
    m_edition = std::move(edition);
}

// The running state has to be read before the timer is stopped. Calls do not nest: a second stop
// before startBanner would record an idle timer, and the rotation would stay stopped.
void ReportActions::stopBanner()
{
    m_bannerWasRunning = m_bannerTimer && m_bannerTimer->isActive();
    if (m_bannerTimer)
        m_bannerTimer->stop();
}

void ReportActions::startBanner()
{
    // Only a rotation that ran goes on: the reference pages show no strip and keep its timer stopped.
    if (m_bannerTimer && m_bannerWasRunning && !m_bannerTimer->isActive())
        m_bannerTimer->start();
}

ReportTitle ReportActions::title() const
{
    return ReportTitle::fromEdition(m_edition, QDate::currentDate());
}

// Showing and saving share a case, so a file holds the same firms as the preview. The operation
// decides which page's model is read, not the page itself.
std::vector<ReportFirm> ReportActions::reportFirms(ReportOperation operation) const
{
    switch (operation) {
    case ReportOperation::ShowReportFirm:
    case ReportOperation::SaveFirm: {
        const FirmListModel* model = m_firms->Query_Main();
        const int row = m_firms->firmGrid()->currentRow();
        // A row outside the model gives an empty list, and runReport carries on with no firms.
        if (row < 0 || row >= model->rowCount())
            return {};
        return {{model->firmId(row), model->firmName(row)}};
    }
    case ReportOperation::ShowReportFirms:
    case ReportOperation::SaveFirms: {
        const FirmListModel* model = m_firms->Query_Main();
        std::vector<ReportFirm> firms;
        firms.reserve(model->rowCount());
        for (int row = 0; row < model->rowCount(); ++row)
            firms.push_back({model->firmId(row), model->firmName(row)});
        return firms;
    }
    case ReportOperation::ShowReportActivityFirms:
    case ReportOperation::SaveActivityFirms:
        return reportFirmsOf(m_rubrics->Query_Activity_Firms()->rows());
    case ReportOperation::ShowReportFavoreFirms:
    case ReportOperation::SaveFavoreFirms:
        return reportFirmsOf(m_bookmarks->Query_Select_Favore_Firms()->rows());
    }
    return {};
}

void ReportActions::runReport()
{
    // The page goes on as its PageKind number, so those values must not be reordered: Bookmarks,
    // for example, is passed as 2.
    const int page = static_cast<int>(m_activePage());
    // A non-empty ExportFileName is what makes this an export, so callers set or clear it before
    // calling runReport.
    const ReportOperation operation =
        reportOperation(page, !ExportFileName.isEmpty(), m_firms->showsSearchResult());
    ShowReport_Form->runModal([this, operation](TShowReport_Form& form) {
        guarded(m_window, [&] {
            const std::vector<ReportFirm> firms = reportFirms(operation);
            // A report on a single firm shows neither blinking nor progress in the wait window.
            const bool list = !isOneFirmOperation(operation);
            if (list)
                form.startBlinking();
            const ReportProgress progress = [&](int i, int n) {
                if (list)
                    form.setProgress(i, n);
            };
            ReportRecordReader reader(*m_data);
            ExportInfo info;
            info.creator = m_edition.publisherSite;
            const bool exporting = isExportOperation(operation);
            const QString path = ExportFileName;
            if (exporting) {
                // The file is written as its records are read, so an export of any length holds a chunk of
                // them at a time (the table reads its firms column by column, not through the record texts).
                const ExportResult r = exportFirms(reader, firms, ExportKind_, path, title(), info, progress);
                // The wait window is hidden first, so that it does not stand in front of a failure
                // message.
                form.hideForResult();
                // The count is kept before the outcome is checked, so a failed export updates it
                // too.
                m_lastRecords = r.records;
                if (!r.ok)
                    showFailure(exportFailureText(path, r.error));
                return;
            }
            ReportContent content;
            content.title = title();
            // Unlike an export, the preview needs all the records in memory at once.
            content.records = produceRecords(reader, firms, progress);
            form.hideForResult();
            m_lastRecords = content.records.size();
            preview(content);
        });
        // Covers work that ended before reaching its own hide call; after a normal run this is a
        // second call.
        form.hideForResult();
    });
}

void ReportActions::Print_ButtonClick()
{
    stopBanner();
    switch (m_activePage()) {
    case PageKind::Firms:
    case PageKind::Rubrics:
    case PageKind::Bookmarks:
        // A leftover name would turn printing into an export.
        ExportFileName.clear();
        runReport();
        break;
    case PageKind::Services:
        preview(Report_Html_Spr(title()));
        break;
    case PageKind::Government:
        preview(Report_Html_Gos(title()));
        break;
    }
    startBanner();
}

void ReportActions::Save_ButtonClick()
{
    // Leaving before stopBanner means there is no rotation to resume.
    if (const PageKind page = m_activePage(); page == PageKind::Services || page == PageKind::Government)
        return; // saving is never offered there
    stopBanner();
    SaveTextDialog->selectFile(QString());
    // The export runs inside the confirmation, before the dialog is gone from the screen.
    if (SaveTextDialog->exec() == QDialog::Accepted && !SaveTextDialog->selectedFiles().isEmpty()) {
        // File types count from 1, so the first filter gives 0 + 1 = 1, and one that is not in the
        // list gives -1 + 1 = 0.
        const int index = static_cast<int>(exportFilters().indexOf(SaveTextDialog->selectedNameFilter())) + 1;
        SaveTextDialogCanClose(SaveTextDialog->selectedFiles().front(), index);
    }
    startBanner();
}

// True means that the export was run, not that it succeeded: runReport reports a failure itself.
// An unknown file type or an empty name gives false before any state is changed.
bool ReportActions::SaveTextDialogCanClose(const QString& fileName, int filterIndex)
{
    const ExportKind kind = exportKindOfFilter(filterIndex);
    if (kind == ExportKind::None || fileName.isEmpty())
        return false;
    const QString path = withExportEnding(fileName, kind);
    // The dialog asked about the name as typed; the ending may make it another existing file's.
    if (path != fileName && QFileInfo::exists(path) && !confirmReplace(path))
        return false;
    // Both members must be set before runReport, which reads the name to choose exporting and the
    // kind to choose the format.
    ExportKind_ = kind;
    ExportFileName = path;
    runReport();
    ExportFileName.clear();
    ExportKind_ = ExportKind::None;
    SaveTextDialog->selectFile(QString());
    return true;
}

} // namespace tl::ui
