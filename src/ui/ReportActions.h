// The print and save buttons: Print_ButtonClick shows the current page's report in the preview (the
// firm records through the wait window, or a fixed reference report); Save_ButtonClick asks for a file
// in SaveTextDialog and writes the same records in the chosen format. The banner timer is stopped while
// any of these windows is open.
#pragma once

#include "core/Edition.h"
#include "reports/ReportFile.h"
#include "reports/ReportLayout.h"
#include "ui/PageKind.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QFileDialog;
class QTimer;
class QWidget;

namespace tl {
class Database;
class ReportRecordReader;
} // namespace tl

namespace tl::ui {

class Activity_Tab;
class Favorit_Tab;
class Firms_Tab;
class TShowReport_Form;

class ReportActions : public QObject {
    Q_OBJECT
public:
    // activePage tells which page is shown: its report is the one printed or saved.
    ReportActions(std::function<PageKind()> activePage, Firms_Tab* firms, Activity_Tab* rubrics,
                  Favorit_Tab* bookmarks, QWidget* window);
    ~ReportActions() override;

    void setDirectory(Database* data, EditionSettings edition);
    // The strip's timer, stopped while a report window is open.
    void setBannerTimer(QTimer* timer) { m_bannerTimer = timer; }

    void Print_ButtonClick();
    void Save_ButtonClick();
    // The user confirmed a file name of the given file type (1-based): the ending rule, the export,
    // and the state made idle again. False when the user declined to replace an existing file.
    bool SaveTextDialogCanClose(const QString& fileName, int filterIndex);

    // The firms the page's report covers, in list order (the selected firm alone on the alphabetical
    // list without a search).
    std::vector<ReportFirm> reportFirms(ReportOperation operation) const;

    QString ExportFileName;
    ExportKind ExportKind_ = ExportKind::None; // ExportKind

    // Seams for tests: the preview (default: the print preview dialog) and the message of a failure.
    std::function<void(const ReportContent&)> preview;
    std::function<void(const QString&)> showFailure;
    // Asked when the ending made the name one of an existing file the dialog did not ask about.
    std::function<bool(const QString&)> confirmReplace;
    // What the last report held (tests).
    int lastRecordCount() const { return m_lastRecords; }

private:
    // The wait window and the file dialog, children of the window.
    TShowReport_Form* ShowReport_Form = nullptr;
    QFileDialog* SaveTextDialog = nullptr;

    void runReport();
    void stopBanner();
    void startBanner();
    ReportTitle title() const;

    std::function<PageKind()> m_activePage;
    Firms_Tab* m_firms;
    Activity_Tab* m_rubrics;
    Favorit_Tab* m_bookmarks;
    QWidget* m_window;
    Database* m_data = nullptr;
    EditionSettings m_edition;
    QTimer* m_bannerTimer = nullptr;
    bool m_bannerWasRunning = false;
    int m_lastRecords = -1;
};

} // namespace tl::ui
