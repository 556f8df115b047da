// The report's windows: the wait window TShowReport_Form, shown while the records are assembled, and
// the print preview of a prepared report.
#pragma once

#include "reports/ReportLayout.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class QLabel;
class QPrinter;
class QPrintPreviewDialog;

namespace tl::ui {

class TShowReport_Form : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 328, kHeight = 109;
    static constexpr int kBlinkOffMs = 1000;
    static constexpr int kCloseDelayMs = 76;

    explicit TShowReport_Form(QWidget* parent = nullptr);

    // The work of one report, started by the window's activation; the window is hidden (still open)
    // while the work shows its preview or writes its file, and closes 76 ms after the work is done.
    using Work = std::function<void(TShowReport_Form& form)>;
    // Opens the window modally, centred on its parent, and returns when it has closed.
    void runModal(Work work);

    // The list variants: the wait text blinks and the progress text counts the firms.
    void startBlinking();
    // "Обработанно фирм: i из n". Painted at once when enough time has passed since the last paint,
    // and the window's events are handled meanwhile (input excepted), so it does not look hung.
    void setProgress(int done, int total);
    // Hides the window before the preview or the export; it stays open until TimerCloseForm fires.
    void hideForResult();

    QTimer TimerCloseForm;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* Blinking_Label = nullptr;
    QLabel* Label_Report_Firms_Added = nullptr;

    void FormActivate();
    void TimerCloseFormTimer();

    Work m_work;
    bool m_working = false;
    QTimer m_blink;
    QElapsedTimer m_sincePaint;
};

// Shows a prepared report in the print preview, which opens at page-width zoom, not maximised, and
// returns when the user closes it. The pages are laid out for the preview's printer.
void showReportPreview(QWidget* parent, const ReportContent& content);
// The preview dialog as showReportPreview builds it (tests open it without running it).
QPrintPreviewDialog* makeReportPreview(QWidget* parent, QPrinter* printer, const ReportContent& content);

} // namespace tl::ui
