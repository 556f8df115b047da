#include "ui/dialogs/ReportWindow.h"

#include "ui/Pictures.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace tl::ui {
namespace {

// How often the progress text is painted while the records are assembled.
constexpr int kProgressPaintMs = 50;

} // namespace

TShowReport_Form::TShowReport_Form(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TShowReport_Form"));
    setWindowTitle(QStringLiteral("Телмарис"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setFixedSize(kWidth, kHeight);
    // Its white face keeps its text black on every desktop.
    setStyleSheet(QStringLiteral("#TShowReport_Form { background: white; border: 1px solid rgb(160, 160, 160); }"
                                 "#TShowReport_Form QLabel { color: black; }"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Report_Picture"));
    picture->setPixmap(picturePixmap(Picture::Print, 48, devicePixelRatioF()));
    row->addWidget(picture);
    auto* texts = new QVBoxLayout;
    Blinking_Label = new QLabel(QStringLiteral("Пожалуйста подождите"), this);
    Blinking_Label->setObjectName(QStringLiteral("Blinking_Label"));
    QFont italic = Blinking_Label->font();
    italic.setItalic(true);
    italic.setPointSize(11);
    Blinking_Label->setFont(italic);
    Label_Report_Firms_Added = new QLabel(this);
    Label_Report_Firms_Added->setObjectName(QStringLiteral("Label_Report_Firms_Added"));
    texts->addStretch();
    texts->addWidget(Blinking_Label);
    texts->addWidget(Label_Report_Firms_Added);
    texts->addStretch();
    row->addLayout(texts, 1);

    TimerCloseForm.setInterval(kCloseDelayMs);
    TimerCloseForm.setSingleShot(true);
    connect(&TimerCloseForm, &QTimer::timeout, this, &TShowReport_Form::TimerCloseFormTimer);
    // Shown, then hidden for the off-interval: the blink.
    m_blink.setInterval(kBlinkOffMs);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        // The label keeps its place in the layout while it is dark.
        Blinking_Label->setStyleSheet(Blinking_Label->styleSheet().isEmpty() ? QStringLiteral("color: transparent;")
                                                                             : QString());
    });
}

void TShowReport_Form::runModal(Work work)
{
    m_work = std::move(work);
    Label_Report_Firms_Added->clear();
    Blinking_Label->setStyleSheet({});
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->window()->geometry();
        move(frame.center() - QPoint(kWidth / 2, kHeight / 2));
    }
    exec();
    m_blink.stop();
    m_work = nullptr;
}

void TShowReport_Form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_work && !m_working)
        QTimer::singleShot(0, this, &TShowReport_Form::FormActivate);
}

void TShowReport_Form::FormActivate()
{
    if (!m_work || m_working)
        return;
    m_working = true;
    m_sincePaint.start();
    // The window is painted before the first firm is read.
    repaint();
    Work work = std::move(m_work);
    m_work = nullptr;
    work(*this);
    m_working = false;
    m_blink.stop();
    TimerCloseForm.start();
}

void TShowReport_Form::startBlinking()
{
    m_blink.start();
}

void TShowReport_Form::setProgress(int done, int total)
{
    Label_Report_Firms_Added->setText(reportProgressText(done, total));
    if (m_sincePaint.isValid() && m_sincePaint.elapsed() < kProgressPaintMs && done != total)
        return;
    m_sincePaint.restart();
    Label_Report_Firms_Added->repaint();
    // Timers (the blink) and paints run meanwhile; clicks and keys wait, as under a modal window.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TShowReport_Form::hideForResult()
{
    hide();
}

void TShowReport_Form::TimerCloseFormTimer()
{
    TimerCloseForm.stop();
    done(QDialog::Accepted);
}

void TShowReport_Form::closeEvent(QCloseEvent* event)
{
    // The window closes itself when the work is done, not before.
    if (m_working)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TShowReport_Form::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return; // no cancel in the middle of the records
    QDialog::keyPressEvent(event);
}

QPrintPreviewDialog* makeReportPreview(QWidget* parent, QPrinter* printer, const ReportContent& content)
{
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // The painter's origin is the paper's corner: the report keeps its own margins.
    printer->setFullPage(true);
    printer->setDocName(content.kind == ReportContent::Kind::Reference ? content.heading : content.title.product);
    auto* dialog = new QPrintPreviewDialog(printer, parent);
    dialog->setObjectName(QStringLiteral("Report_Preview"));
    auto layout = std::make_shared<ReportLayout>(content);
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [layout](QPrinter* p) {
        // Laid out again for the printer of the moment: the page set-up may have changed it.
        layout->paginate(p);
        QPainter painter(p);
        layout->paintAll(*p, painter);
    });
    if (auto* view = dialog->findChild<QPrintPreviewWidget*>())
        view->setZoomMode(QPrintPreviewWidget::FitToWidth);
    // Printing from the keyboard: Ctrl+P, and the print button in the Tab chain (tool bar buttons
    // take no focus of their own).
    for (QAction* action : dialog->findChildren<QAction*>()) {
        const QString text = action->text().remove(QLatin1Char('&'));
        if (text != QStringLiteral("Печать") && text != QStringLiteral("Print"))
            continue;
        action->setShortcut(QKeySequence::Print);
        for (QToolButton* button : dialog->findChildren<QToolButton*>())
            if (button->defaultAction() == action)
                button->setFocusPolicy(Qt::StrongFocus);
    }
    // Names for the preview's own controls that have only a picture or nothing to say.
    if (auto* view = dialog->findChild<QPrintPreviewWidget*>()) {
        view->setAccessibleName(QStringLiteral("Страницы отчёта"));
        for (QWidget* inner : view->findChildren<QWidget*>())
            if (inner->focusPolicy() != Qt::NoFocus && inner->accessibleName().isEmpty())
                inner->setAccessibleName(view->accessibleName());
    }
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (edit->accessibleName().isEmpty() && !qobject_cast<QComboBox*>(edit->parentWidget()))
            edit->setAccessibleName(QStringLiteral("Номер страницы"));
    // Not maximised: most of the screen, the page's width in view.
    const QRect screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    dialog->resize(std::min(900, screen.width() * 9 / 10), screen.height() * 9 / 10);
    return dialog;
}

void showReportPreview(QWidget* parent, const ReportContent& content)
{
    QPrinter printer(QPrinter::HighResolution);
    std::unique_ptr<QPrintPreviewDialog> dialog(makeReportPreview(parent, &printer, content));
    // The dialog picks its own zoom when it first shows: page width is set again once it is up.
    QTimer::singleShot(0, dialog.get(), [d = dialog.get()] {
        if (auto* view = d->findChild<QPrintPreviewWidget*>())
            view->setZoomMode(QPrintPreviewWidget::FitToWidth);
    });
    dialog->exec();
}

} // namespace tl::ui
