#include "ui/dialogs/BookmarkDialogs.h"

#include "core/Text.h"
#include "texts/BookmarkTexts.h"
#include "ui/Contrast.h"
#include "ui/Guard.h"
#include "ui/Pictures.h"
#include "ui/ScreenFit.h"

#include <QAccessible>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::ui {
namespace {

QLabel* nameCaption(QWidget* parent, QWidget* field)
{
    auto* caption = new QLabel(QStringLiteral("Название закладки:"), parent);
    caption->setBuddy(field); // names the field for a screen reader
    return caption;
}

// "Отменить" and the dialog's own button, the latter the default.
QHBoxLayout* buttonRow(QDialog* dialog, QPushButton*& cancel, QPushButton*& confirm,
                       const QString& confirmText)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    cancel = new QPushButton(QStringLiteral("Отменить"), dialog);
    cancel->setObjectName(QStringLiteral("Button_Cancel"));
    cancel->setAutoDefault(false);
    confirm = new QPushButton(confirmText, dialog);
    confirm->setObjectName(QStringLiteral("Button_Confirm"));
    confirm->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(confirm);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

} // namespace

TAddFavore_Form::TAddFavore_Form(Create create, QWidget* parent)
    : QDialog(parent, kModalDialogFlags), m_create(std::move(create))
{
    setObjectName(QStringLiteral("TAddFavore_Form"));
    setWindowTitle(QStringLiteral("Добавить новую закладку"));
    setModal(true);

    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    Edit_Name = new QLineEdit(this);
    grid->addWidget(nameCaption(this, Edit_Name), 0, 0, 1, 2);
    Edit_Name->setObjectName(QStringLiteral("Edit_Name"));
    Edit_Name->setMaxLength(BookmarkStore::kNameLength);
    Edit_Name->setMinimumWidth(260);
    grid->addWidget(Edit_Name, 1, 0);
    Image_Ok = new QLabel(this);
    Image_Ok->setObjectName(QStringLiteral("Image_Ok"));
    Image_Ok->setPixmap(picturePixmap(Picture::NameOk, 16, Image_Ok->devicePixelRatioF()));
    Image_Ok->setFixedSize(16, 16);
    // Keeps its room while hidden, so the field does not jump.
    QSizePolicy keep = Image_Ok->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Image_Ok->setSizePolicy(keep);
    Image_Ok->hide();
    grid->addWidget(Image_Ok, 1, 1);
    column->addLayout(grid);

    Label_Fail = new QLabel(BookmarkTexts::duplicateNameWarning(), this);
    Label_Fail->setObjectName(QStringLiteral("Label_Fail"));
    Label_Fail->setWordWrap(true);
    Label_Fail->setMaximumWidth(300);
    QSizePolicy keepFail = Label_Fail->sizePolicy();
    keepFail.setRetainSizeWhenHidden(true);
    Label_Fail->setSizePolicy(keepFail);
    Label_Fail->setEnabled(false);
    Label_Fail->hide();
    column->addWidget(Label_Fail);

    column->addLayout(buttonRow(this, Button_Cancel, Button_Add, QStringLiteral("Добавить")));
    Button_Add->setObjectName(QStringLiteral("Button_Add"));
    Button_Add->setEnabled(false);
    connect(Button_Add, &QPushButton::clicked, this, &TAddFavore_Form::addClicked);
    connect(Edit_Name, &QLineEdit::textChanged, this, &TAddFavore_Form::nameChanged);

    m_blink.setInterval(400);
    connect(&m_blink, &QTimer::timeout, this, &TAddFavore_Form::blink);
}

int TAddFavore_Form::exec()
{
    Edit_Name->clear();
    nameChanged();
    Edit_Name->setFocus();
    return QDialog::exec();
}

void TAddFavore_Form::nameChanged()
{
    const bool named = !trimBlanks(Edit_Name->text()).isEmpty();
    Image_Ok->setVisible(named);
    Button_Add->setEnabled(named);
    if (Label_Fail->isVisible()) {
        m_blink.stop();
        Label_Fail->hide();
        Label_Fail->setEnabled(false);
        Edit_Name->setAccessibleDescription(QString());
    }
}

void TAddFavore_Form::addClicked()
{
    if (trimBlanks(Edit_Name->text()).isEmpty())
        return; // Enter in an empty field: the button is off
    guarded(this, [this] {
        const NewListResult result = m_create(Edit_Name->text());
        if (result.outcome == NewListResult::Duplicate) {
            Label_Fail->setEnabled(true);
            Label_Fail->show();
            // The warning is only painted red: a screen reader hears it as an alert, and it stays the
            // field's description while it is shown.
            Edit_Name->setAccessibleDescription(Label_Fail->text());
            QAccessibleEvent alert(Label_Fail, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
            m_blinkOn = true;
            blink();
            m_blink.start();
            return; // the dialog stays open with the name as typed
        }
        Edit_Name->clear();
        accept();
    });
}

void TAddFavore_Form::blink()
{
    m_blinkOn = !m_blinkOn;
    // The bright and the dark red, each in AA contrast with the dialog's window (the bright one is taken
    // down a little on the light default, lightened on a dark desktop).
    const QColor window = Label_Fail->palette().color(QPalette::Window);
    const QColor red = withContrast(m_blinkOn ? QColor(0xE0, 0, 0) : QColor(0x7A, 0, 0), window, kTextContrast);
    Label_Fail->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(red.name()));
}

TConfirmFavore_Form::TConfirmFavore_Form(const QString& objectName, const QString& title,
                                         const QString& confirmText, QWidget* parent)
    : QDialog(parent, kModalDialogFlags)
{
    setObjectName(objectName);
    setWindowTitle(title);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    // The question again in the body: a title bar this narrow cuts it.
    Question_Label = new QLabel(title, this);
    Question_Label->setObjectName(QStringLiteral("Question_Label"));
    Question_Label->setWordWrap(true);
    QFont bold = Question_Label->font();
    bold.setBold(true);
    Question_Label->setFont(bold);
    column->addWidget(Question_Label);
    Edit_Name = new QLineEdit(this);
    column->addWidget(nameCaption(this, Edit_Name));
    Edit_Name->setObjectName(QStringLiteral("Edit_Name"));
    Edit_Name->setReadOnly(true);
    Edit_Name->setMinimumWidth(300);
    column->addWidget(Edit_Name);
    column->addLayout(buttonRow(this, Button_Cancel, Button_Confirm, confirmText));
    // Removing or clearing cannot be undone: Enter keeps the list unless the user picked the button.
    Button_Confirm->setDefault(false);
    Button_Confirm->setAutoDefault(false);
    Button_Cancel->setDefault(true);
    connect(Button_Confirm, &QPushButton::clicked, this, &QDialog::accept);
}

bool TConfirmFavore_Form::confirm(const QString& listName)
{
    Edit_Name->setText(listName);
    Button_Cancel->setFocus();
    return exec() == QDialog::Accepted;
}

TConfirmFavore_Form* makeRemoveFavoreForm(QWidget* parent)
{
    return new TConfirmFavore_Form(QStringLiteral("TRemoveFavore_Form"),
                                   QStringLiteral("Вы действительно желаете удалить закладку?"),
                                   QStringLiteral("Удалить"), parent);
}

TConfirmFavore_Form* makeClearFavoreForm(QWidget* parent)
{
    return new TConfirmFavore_Form(QStringLiteral("TClearFavore_Form"),
                                   QStringLiteral("Вы действительно желаете очистить список?"),
                                   QStringLiteral("Очистить"), parent);
}

} // namespace tl::ui
