/*
 * Builds the windows around an update: two offers, a result message and a progress window. The
 * offers share rememberBox, which writes the user's tick to the settings. The database offer and
 * the result message leave the user's choice in a flag that is reset on the next show, so it has
 * to be read between closing and showing again. The progress window transfers nothing itself: its
 * owner calls restart, showProgress and showComplete, and learns of a cancel through the
 * cancelRequested signal.
 */
#include "ui/dialogs/UpdateDialogs.h"

#include "core/Edition.h"
#include "ui/Guard.h"
#include "ui/Pictures.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tl::ui {
namespace {

// Makes a wrapping text label, so a long site name in the text breaks into more lines rather than
// being cut off.
QLabel* label(const QString& text, QWidget* parent, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// The column is 56 wide for a picture of 48, which keeps the texts beside it clear of the picture.
QLabel* pictureLabel(Picture picture, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(icon(picture, 48).pixmap(48, 48));
    l->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    l->setFixedWidth(56);
    return l;
}

// The minimum width gives short captions buttons of equal size, while a longer caption can still
// widen its own.
QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumWidth(85);
    return b;
}

} // namespace

// Makes the check box that stores its state at each click. It keeps a reference to the settings,
// which must therefore outlive the box. The write runs under guarded; if it throws, the tick stays
// as the user left it.
QCheckBox* rememberBox(UpdateSettings& settings, UpdateKind kind, QWidget* parent)
{
    auto* box = new QCheckBox(QStringLiteral("Больше не показывать это сообщение"), parent);
    box->setObjectName(QStringLiteral("CheckBox_Remember"));
    // clicked, not toggled: only the user's click writes, not the dialog ticking it on show.
    QObject::connect(box, &QCheckBox::clicked, box, [&settings, kind, box](bool ticked) {
        guarded(box->window(), [&] { settings.setRemember(kind, ticked); });
    });
    return box;
}

// Tells of a new program version and offers a link to its page. The texts take what they need from
// the edition during construction; only the settings are held by reference, through the check box.
TDl_Prg_Form::TDl_Prg_Form(UpdateSettings& settings, const EditionSettings& edition, OpenUrl openUrl,
                           QWidget* parent)
    : BorderlessDialog("Dl_Prg", QSize(377, 163), parent)
{
    setWindowTitle(QStringLiteral("Обновление программы"));
    // The check box and the button take the whole width under the picture and the texts.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto* row = new QHBoxLayout;
    outer->addLayout(row, 1);
    row->addWidget(pictureLabel(Picture::ProgramUpdate, this));
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    row->addLayout(column, 1);

    Title_Label =
        label(QStringLiteral("На сайте %1 доступна новая версия справочника.").arg(edition.publisherSite),
              this, true);
    Title_Label->setObjectName(QStringLiteral("Title_Label"));
    column->addWidget(Title_Label);
    column->addWidget(label(QStringLiteral("Для загрузки пройдите по данной ссылке"), this));
    const QString page = programPageUrl(edition);
    // The address appears twice in the markup, as target and as text, so it is escaped first: an
    // "&" in it is written as "&amp;".
    Link_Label = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(page.toHtmlEscaped()), this);
    Link_Label->setObjectName(QStringLiteral("Link_Label"));
    Link_Label->setToolTip(QStringLiteral("Открыть сайт"));
    Link_Label->setTextFormat(Qt::RichText);
    Link_Label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Link_Label->setCursor(Qt::PointingHandCursor);
    // QLabel opens no link by itself unless told to, so the click arrives here. openUrl gets the
    // plain address, not the escaped one, and both are copied into the handler.
    connect(Link_Label, &QLabel::linkActivated, this, [openUrl, page] { openUrl(page); });
    column->addWidget(Link_Label);
    column->addWidget(
        label(QStringLiteral("либо воспользуйтесь кнопкой загрузки\nв правом верхнем углу экрана"), this));
    column->addStretch(1);

    auto* bottom = new QHBoxLayout;
    CheckBox_Remember = rememberBox(settings, UpdateKind::Program, this);
    bottom->addWidget(CheckBox_Remember, 1);
    Close_Button = button(QStringLiteral("Закрыть"), "Close_Button", this);
    Close_Button->setDefault(true);
    connect(Close_Button, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(Close_Button);
    outer->addLayout(bottom);
}

// The box is unticked on every show, whatever the settings hold, unlike in TDl_Base_Form.
// Unticking it from code writes nothing.
void TDl_Prg_Form::showEvent(QShowEvent* event)
{
    CheckBox_Remember->setChecked(false);
    Close_Button->setFocus();
    BorderlessDialog::showEvent(event);
}

// Offers the database update and leaves the answer in DownloadChosen. The settings are kept by
// reference, as showEvent reads them again, so they must outlive the dialog.
TDl_Base_Form::TDl_Base_Form(UpdateSettings& settings, const EditionSettings& edition, QWidget* parent)
    : BorderlessDialog("Dl_Base", QSize(377, 153), parent), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Обновление базы данных"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(pictureLabel(Picture::DatabaseUpdate, this));
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    row->addLayout(column, 1);

    Title_Label =
        label(QStringLiteral("На сайте %1 имеется обновление базы данных!").arg(edition.publisherSite), this);
    Title_Label->setObjectName(QStringLiteral("Title_Label"));
    column->addWidget(Title_Label);
    Warning_Label =
        label(QStringLiteral("Необходимы административные права для перезаписи старой базы данных\n"
                             "В Windows Vista по умолчанию запущен UAC который запрещает обновления"),
              this, true);
    Warning_Label->setObjectName(QStringLiteral("Warning_Label"));
    column->addWidget(Warning_Label);
    Size_Label = label(QStringLiteral("Размер файла ~ 2,5 Мб"), this);
    Size_Label->setObjectName(QStringLiteral("Size_Label"));
    column->addWidget(Size_Label);
    column->addStretch(1);
    CheckBox_Remember = rememberBox(settings, UpdateKind::Database, this);
    column->addWidget(CheckBox_Remember);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Download_Button = button(QStringLiteral("Загрузить"), "Download_Button", this);
    Download_Button->setDefault(true);
    Close_Button = button(QStringLiteral("Закрыть"), "Close_Button", this);
    buttons->addWidget(Download_Button);
    buttons->addWidget(Close_Button);
    column->addLayout(buttons);
    // The flag is set before accept, so whoever reacts to the dialog's end already finds the
    // answer.
    connect(Download_Button, &QPushButton::clicked, this, [this] {
        DownloadChosen = true;
        accept();
    });
    connect(Close_Button, &QPushButton::clicked, this, &QDialog::reject);
    // "Закрыть" and Esc both end here.
    connect(this, &QDialog::rejected, this, [this] { DownloadChosen = false; });
}

// Clears the answer of an earlier showing and brings the tick in line with the stored setting.
void TDl_Base_Form::showEvent(QShowEvent* event)
{
    DownloadChosen = false;
    bool remember = false;
    // If the read throws, remember keeps its false and the dialog still opens, with the box
    // unticked.
    guarded(this, [&] { remember = m_settings.read(UpdateKind::Database).remember; });
    CheckBox_Remember->setChecked(remember);
    Download_Button->setFocus();
    BorderlessDialog::showEvent(event);
}

// Reports how the database update ended. Both messages are placed in the layout, and showEvent
// decides which of them is seen.
TDl_Success_Form::TDl_Success_Form(QWidget* parent) : BorderlessDialog("Dl_Success", QSize(269, 153), parent)
{
    setWindowTitle(QStringLiteral("Обновление базы данных"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(2);
    auto* texts = new QVBoxLayout;
    Success_Label = label(QStringLiteral("База данных обновлена."), this);
    Success_Label->setObjectName(QStringLiteral("Success_Label"));
    Warning_Label = label(QStringLiteral("База данных не обновлена!\n"
                                         "Необходимы административные права \n"
                                         "для перезаписи старой базы данных\n"
                                         "В Windows Vista по умолчанию запущен UAC\n"
                                         "который запрещает перезапись файлов"),
                          this, true);
    Warning_Label->setObjectName(QStringLiteral("Warning_Label"));
    // The lines are broken by hand; wrapping would break them again and spoil the width that
    // showEvent measures.
    Warning_Label->setWordWrap(false);
    Success_Label->setAlignment(Qt::AlignCenter);
    Warning_Label->setAlignment(Qt::AlignCenter);
    texts->addStretch(1);
    texts->addWidget(Success_Label);
    texts->addWidget(Warning_Label);
    // The target is only a placeholder that makes the text a link. The handler ignores it, records
    // the choice and closes with accept, while the button closes with reject.
    ChangeLog_Link = new QLabel(QStringLiteral("<a href=\"#changes\">Что изменилось</a>"), this);
    ChangeLog_Link->setObjectName(QStringLiteral("ChangeLog_Link"));
    ChangeLog_Link->setAlignment(Qt::AlignCenter);
    ChangeLog_Link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(ChangeLog_Link, &QLabel::linkActivated, this, [this] {
        ChangeLogChosen = true;
        accept();
    });
    texts->addWidget(ChangeLog_Link);
    texts->addStretch(1);
    column->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Close_Button = button(QStringLiteral("Закрыть"), "Close_Button", this);
    Close_Button->setDefault(true);
    connect(Close_Button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(Close_Button);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

// Only stores the outcome; the labels change in showEvent. Call it before each show, because done
// clears the mark of a replaced database.
void TDl_Success_Form::setArchiveApplied(bool archiveFound, bool databaseReplaced)
{
    m_archiveFound = archiveFound;
    m_databaseReplaced = databaseReplaced;
}

void TDl_Success_Form::showEvent(QShowEvent* event)
{
    // Only an archive that was found and did not replace the database counts as failed. With no
    // archive found the success text is shown, whatever the second value is.
    const bool failed = m_archiveFound && !m_databaseReplaced;
    Success_Label->setVisible(!failed);
    Warning_Label->setVisible(failed);
    ChangeLogChosen = false;
    // The link needs a successful outcome and a changeLogAvailable that is set and returns true.
    // An unset one is tested first and never called.
    ChangeLog_Link->setVisible(!failed && changeLogAvailable && changeLogAvailable());
    // Five bold lines in a small dialog: a font too wide for it steps down until the lines fit.
    QFont font = Warning_Label->font();
    // The side margins were set to 10 each, so the room is the window's width less 20.
    const int room = width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    // The text is measured in a huge rectangle, so only its own line breaks count. The font goes
    // down by half a point at a time: from 9 it can reach 6 and stops there, even if the text is
    // still too wide. A font sized in pixels reports -1 and is left alone. The smaller font stays
    // on the label for later shows.
    while (QFontMetrics(font).boundingRect(QRect(0, 0, 10000, 10000), 0, Warning_Label->text()).width() >
               room &&
           font.pointSizeF() > 6)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    Warning_Label->setFont(font);
    Close_Button->setFocus();
    BorderlessDialog::showEvent(event);
}

// Closing by accept or reject passes through here, so the mark of a replaced database does not
// carry over to the next showing.
void TDl_Success_Form::done(int result)
{
    m_databaseReplaced = false;
    BorderlessDialog::done(result);
}

// Builds the progress window, which stays above the others and starts out in the running state.
TDownload_Form::TDownload_Form(const QString& fileName, const QString& server, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Web_Download"));
    setWindowTitle(QStringLiteral("Загрузка обновлений"));
    setFixedSize(420, 170);
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    // Adds one caption and value row and stores the new label in the member passed by reference,
    // so a row must be added before its member is used, as with setFile below.
    const auto addRow = [&](int r, const QString& caption, QLabel*& value, const char* name) {
        grid->addWidget(new QLabel(caption, this), r, 0);
        value = new QLabel(this);
        value->setObjectName(QLatin1String(name));
        grid->addWidget(value, r, 1);
    };
    addRow(0, QStringLiteral("Файл :"), File_Label, "File_Label");
    setFile(fileName, server);
    addRow(1, QStringLiteral("Прогресс :"), Progress_Label, "Progress_Label");
    addRow(2, QStringLiteral("Скорость передачи :"), Rate_Label, "Rate_Label");
    addRow(3, QStringLiteral("Времени осталось :"), TimeLeft_Label, "TimeLeft_Label");
    column->addLayout(grid);
    Progress_Bar = new QProgressBar(this);
    Progress_Bar->setObjectName(QStringLiteral("Progress_Bar"));
    Progress_Bar->setRange(0, 100);
    column->addWidget(Progress_Bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Cancel_Button = button(QStringLiteral("Отменить"), "Cancel_Button", this);
    connect(Cancel_Button, &QPushButton::clicked, this, &TDownload_Form::cancelRequested);
    buttons->addWidget(Cancel_Button);
    column->addLayout(buttons);
    // Comes last because it writes to the labels and the bar created above.
    restart();
}

void TDownload_Form::setFile(const QString& fileName, const QString& server)
{
    File_Label->setText(QStringLiteral("%1 (1 из 1) с сайта %2").arg(fileName, server));
}

// Call it at the start of each transfer: it sets the texts and the bar back, starts the clock from
// which the rate is computed, and turns closing the window into a cancel again.
void TDownload_Form::restart()
{
    setWindowTitle(QStringLiteral("Загрузка обновлений"));
    Progress_Label->setText(QStringLiteral("0 Кб"));
    Rate_Label->clear();
    TimeLeft_Label->clear();
    Progress_Bar->setValue(0);
    m_clock.start();
    m_running = true;
}

// Sizes below 1048576 bytes are given in Кб, others in Мб, with one decimal and the Russian comma:
// 1536 gives "1,5 Кб" and 1572864 gives "1,5 Мб".
QString TDownload_Form::sizeText(qint64 bytes)
{
    const QLocale russian(QLocale::Russian);
    if (bytes < (qint64(1) << 20))
        return russian.toString(bytes / 1024.0, 'f', 1) + QStringLiteral(" Кб");
    return russian.toString(bytes / 1048576.0, 'f', 1) + QStringLiteral(" Мб");
}

// received counts the whole file, including the resumedFrom bytes that were there before this
// transfer; only the rate leaves those out. With 3 Мб of 5 received, 1 of them from before, after
// 4 seconds the rate is "512,0 Кб/с", the bar stands at 60 and the time left is 00:00:04.
void TDownload_Form::showProgress(qint64 received, qint64 expected, qint64 resumedFrom)
{
    // At least one millisecond is counted, so a call right after restart does not divide by zero.
    const double seconds = std::max<qint64>(m_clock.elapsed(), 1) / 1000.0;
    const double rate = std::max<qint64>(received - resumedFrom, 0) / seconds;
    Rate_Label->setText(sizeText(static_cast<qint64>(rate)) + QStringLiteral("/с"));
    // Without a known total there is no percentage or remaining time. The bar and the title stay
    // as they were.
    if (expected <= 0) {
        Progress_Label->setText(sizeText(received));
        TimeLeft_Label->clear();
        return;
    }
    Progress_Label->setText(sizeText(received) + QStringLiteral(" из ") + sizeText(expected));
    // Multiplied before the division, which drops the fraction: 199 of 200 gives 99, so 100
    // appears only when everything has arrived. The clamp holds when more comes than was expected.
    const int percent = static_cast<int>(std::clamp<qint64>(received * 100 / expected, 0, 100));
    Progress_Bar->setValue(percent);
    setWindowTitle(QStringLiteral("Загружаем %1%").arg(percent));
    // With a rate of zero the last remaining time stays on view.
    if (rate > 0) {
        // Rounded up, so a last fraction of a second shows as one second. 3725 seconds come out as
        // 01:02:05.
        const qint64 left = static_cast<qint64>(std::ceil(std::max<qint64>(expected - received, 0) / rate));
        TimeLeft_Label->setText(QStringLiteral("%1:%2:%3")
                                    .arg(left / 3600, 2, 10, QLatin1Char('0'))
                                    .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                                    .arg(left % 60, 2, 10, QLatin1Char('0')));
    }
}

// Clearing m_running lets the next close go through instead of becoming a cancel. The bar is set
// to 100 even if the total was never known.
void TDownload_Form::showComplete()
{
    m_running = false;
    setWindowTitle(QStringLiteral("Загрузка завершена"));
    Progress_Bar->setValue(100);
}

// While a transfer runs and the window is visible, the close button does the same as Cancel_Button
// and the window stays. A close goes through after showComplete, or when the window is already
// hidden.
void TDownload_Form::closeEvent(QCloseEvent* event)
{
    if (m_running && isVisible()) {
        // Closing the window is a cancel; the download's end closes it.
        event->ignore();
        Q_EMIT cancelRequested();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace tl::ui
