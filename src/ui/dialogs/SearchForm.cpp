/*
 * Builds the search dialog in code, loads its data on a thread, and turns the filled fields into
 * one call of the runner. prepare starts the read; the poll timer or a click on the search button
 * then calls waitUntilReady, which takes the result on the dialog's own thread and hands it to
 * setData. From that moment m_search is set and the pick lists hold their entries. Changes in the
 * edits and pick lists lead to Proverka, which sets the markers and decides whether the search
 * button can be pressed. Row 0 of a pick list stands for no choice, and several methods rely on
 * that.
 */
#include "ui/dialogs/SearchForm.h"

#include "core/Database.h"
#include "core/Text.h"
#include "ui/Guard.h"
#include "ui/Pictures.h"
#include "ui/ScreenFit.h"
#include "ui/widgets/EditKeys.h"
#include "ui/widgets/SearchBar.h"
#include "ui/widgets/UpperCaseValidator.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tl::ui {
namespace {

// Makes one of the four text fields. The validator is a child of the edit, so it is deleted with
// it, and the name serves both as object name and as the argument of the style sheet helper.
QLineEdit* edit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    e->setValidator(new UpperCaseValidator(e));
    // The focused edit's frame is warm yellow, the others olive, as in the firm list's search field.
    e->setStyleSheet(searchFieldStyleSheet(QLatin1String(name), e->palette(), false));
    return e;
}

// Makes a pick list that can only be chosen from. The object name has to match the selector in the
// style sheet below, or the popup rule does not apply.
QComboBox* pickList(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(false); // no free text
    c->setMaxVisibleItems(11);
    // The style's own drop-down covers the screen's height whatever the visible rows are; a list view
    // (combobox-popup: 0) drops 11 rows under the box.
    c->setStyleSheet(QStringLiteral("QComboBox#%1 { combobox-popup: 0; }").arg(QLatin1String(name)));
    // Until the read is done the list holds this one row. Its empty data counts as nothing chosen
    // in Proverka and sets no key in fields.
    c->addItem(QString(), QString());
    return c;
}

// A group whose caption begins with blanks that leave room for its marker picture.
QGroupBox* group(QWidget* parent, const char* name, const QString& caption, QLabel*& marker,
                 const char* markerName)
{
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QLatin1String(name));
    // The marker is a child of the group but not in its layout: it is placed by hand over the
    // blanks of the caption, so showing and hiding it moves no field.
    marker = new QLabel(g);
    marker->setObjectName(QLatin1String(markerName));
    marker->setPixmap(picturePixmap(Picture::NameOk, 14, parent->devicePixelRatioF()));
    marker->setFixedSize(14, 14);
    marker->move(10, 0);
    marker->hide();
    return g;
}

// Radio buttons with the same parent exclude each other, so the name pair and the telephone pair
// are each made on an inner group box of their own.
QRadioButton* radio(QWidget* parent, const char* name, const QString& text)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(name));
    return r;
}

} // namespace

// Creates the widgets from top to bottom, then tightens the group margins, and connects the
// signals last. Nothing is read from the data here: the pick lists hold only their blank row until
// fillLists runs.
TSearch_Form::TSearch_Form(Runner run, QWidget* parent) : QDialog(parent, kModalDialogFlags), m_run(std::move(run))
{
    setObjectName(QStringLiteral("Search"));
    setWindowTitle(QStringLiteral("Поиск"));
    setFixedSize(471, 457);
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 10);
    layout->setSpacing(6);

    Close_Form = new QToolButton(this);
    Close_Form->setObjectName(QStringLiteral("Close_Form"));
    Close_Form->setIcon(icon(Picture::CloseForm, 16));
    Close_Form->setAutoRaise(true);
    Close_Form->setToolTip(QStringLiteral("Закрыть форму"));
    Close_Form->setAccessibleName(Close_Form->toolTip());
    // Takes no focus, so the Tab key does not stop at the corner button before the first field.
    Close_Form->setFocusPolicy(Qt::NoFocus);
    Close_Form->setCursor(Qt::PointingHandCursor);
    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(Close_Form);
    layout->addLayout(top);

    Name_Group =
        group(this, "Name_Group", QStringLiteral("         Наименование предприятия "), Image1, "Image1");
    auto* nameRow = new QHBoxLayout(Name_Group);
    Name_edit = edit(Name_Group, "Name_edit", 30);
    auto* nameWhere = new QGroupBox(QStringLiteral(" Искать "), Name_Group);
    nameWhere->setObjectName(QStringLiteral("Name_Where_Group"));
    auto* nameWhereRow = new QVBoxLayout(nameWhere);
    RzRadioButton1 = radio(nameWhere, "RzRadioButton1", QStringLiteral("По первым буквам"));
    RzRadioButton2 = radio(nameWhere, "RzRadioButton2", QStringLiteral("В любом месте"));
    // The starting choice is a match anywhere. RzBitBtn1Click leaves both radio pairs as they are,
    // so a changed choice outlives clearing the fields.
    RzRadioButton2->setChecked(true);
    nameWhereRow->addWidget(RzRadioButton1);
    nameWhereRow->addWidget(RzRadioButton2);
    nameRow->addWidget(Name_edit, 1, Qt::AlignVCenter);
    nameRow->addWidget(nameWhere);
    Name_edit->setAccessibleName(QStringLiteral("Наименование предприятия"));
    layout->addWidget(Name_Group);

    auto* address = group(this, "Address_Group", QStringLiteral("         Адрес "), Image2, "Image2");
    auto* addressGrid = new QGridLayout(address);
    auto* streetLabel = new QLabel(QStringLiteral("Улица"), address);
    Streets_Combo = pickList(address, "Streets_Combo");
    auto* homeLabel = new QLabel(QStringLiteral("Дом"), address);
    Home_Edit = edit(address, "Home_Edit", 6);
    auto* officeLabel = new QLabel(QStringLiteral("Офис"), address);
    Office_Edit = edit(address, "Office_Edit", 6);
    // Each address field is named by its own label, not by the group's caption.
    streetLabel->setBuddy(Streets_Combo);
    homeLabel->setBuddy(Home_Edit);
    officeLabel->setBuddy(Office_Edit);
    addressGrid->addWidget(streetLabel, 0, 0);
    addressGrid->addWidget(Streets_Combo, 0, 1, 1, 5);
    addressGrid->addWidget(homeLabel, 1, 0);
    addressGrid->addWidget(Home_Edit, 1, 1);
    addressGrid->addWidget(officeLabel, 1, 2);
    addressGrid->addWidget(Office_Edit, 1, 3);
    // The empty column takes the spare width, so the house and office edits stay short while the
    // street list spans the row.
    addressGrid->setColumnStretch(4, 1);
    // The house and office have markers of their own, beside their edits.
    Image5 = new QLabel(address);
    Image5->setObjectName(QStringLiteral("Image5"));
    Image6 = new QLabel(address);
    Image6->setObjectName(QStringLiteral("Image6"));
    for (QLabel* m : {Image5, Image6}) {
        m->setPixmap(picturePixmap(Picture::NameOk, 14, devicePixelRatioF()));
        m->setFixedSize(14, 14);
        m->hide();
    }
    // Each marker shares the grid cell of its edit and lies over the edit's right end.
    addressGrid->addWidget(Image5, 1, 1, Qt::AlignRight | Qt::AlignVCenter);
    addressGrid->addWidget(Image6, 1, 3, Qt::AlignRight | Qt::AlignVCenter);
    // The margin equals the marker's width of 14, so typed text does not run under the picture.
    Home_Edit->setTextMargins(0, 0, 14, 0);
    Office_Edit->setTextMargins(0, 0, 14, 0);
    layout->addWidget(address);

    auto* phone = group(this, "Phone_Group", QStringLiteral("         Телефон "), Image3, "Image3");
    // The example runs under both the edit and the choice box: beside the box it would be cut off.
    auto* phoneGrid = new QGridLayout(phone);
    Phone_Edit = edit(phone, "Phone_Edit", 20);
    RzLabel1 = new QLabel(QStringLiteral("Пример заполнения: 52-07-39 , 8-924-XXX-XXXX"), phone);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    auto* phoneWhere = new QGroupBox(QStringLiteral(" Искать "), phone);
    phoneWhere->setObjectName(QStringLiteral("Phone_Where_Group"));
    auto* phoneWhereRow = new QVBoxLayout(phoneWhere);
    RzRadioButton5 = radio(phoneWhere, "RzRadioButton5", QStringLiteral("По первым цифрам"));
    RzRadioButton6 = radio(phoneWhere, "RzRadioButton6", QStringLiteral("В любом месте"));
    RzRadioButton6->setChecked(true);
    phoneWhereRow->addWidget(RzRadioButton5);
    phoneWhereRow->addWidget(RzRadioButton6);
    phoneGrid->addWidget(Phone_Edit, 0, 0, Qt::AlignVCenter);
    phoneGrid->addWidget(phoneWhere, 0, 1);
    phoneGrid->addWidget(RzLabel1, 1, 0, 1, 2);
    phoneGrid->setColumnStretch(0, 1);
    Phone_Edit->setAccessibleName(QStringLiteral("Телефон"));
    Phone_Edit->setAccessibleDescription(RzLabel1->text());
    layout->addWidget(phone);

    auto* rubric =
        group(this, "Activity_Group", QStringLiteral("         Виды деятельности  "), Image4, "Image4");
    auto* rubricRow = new QHBoxLayout(rubric);
    Activitys_Combo = pickList(rubric, "Activitys_Combo");
    rubricRow->addWidget(Activitys_Combo);
    Activitys_Combo->setAccessibleName(QStringLiteral("Вид деятельности"));
    layout->addWidget(rubric);

    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    Search_Button = new QPushButton(icon(Picture::Search, 16), QStringLiteral("Искать"), this);
    Search_Button->setObjectName(QStringLiteral("Search_Button"));
    Search_Button->setDefault(true);
    // Disabled because all fields start empty; Proverka enables it as soon as one of them holds
    // something.
    Search_Button->setEnabled(false);
    RzBitBtn1 = new QPushButton(icon(Picture::ClearField, 16), QStringLiteral("Очистить"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    // Push buttons in a dialog are autoDefault at first and take over the default role when they
    // get the focus. With this off, Search_Button keeps the role.
    RzBitBtn1->setAutoDefault(false);
    Close_Button = new QPushButton(icon(Picture::Cancel, 16), QStringLiteral("Отменить"), this);
    Close_Button->setObjectName(QStringLiteral("Close_Button"));
    Close_Button->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(Search_Button);
    buttons->addWidget(RzBitBtn1);
    buttons->addWidget(Close_Button);
    layout->addLayout(buttons);

    // The groups keep tight margins: at the style's default ones the four groups need more than the
    // dialog's fixed height, and the layout squeezes the choice boxes until their two lines overlap.
    for (QGroupBox* g : findChildren<QGroupBox*>()) {
        // findChildren goes through the whole tree, so the two inner choice boxes come up here as
        // well and get the tighter values. Each group box must have its layout by now, since
        // layout() is used without a check.
        const bool choice = g == nameWhere || g == phoneWhere;
        g->layout()->setContentsMargins(8, choice ? 2 : 4, 8, choice ? 2 : 6);
        g->layout()->setSpacing(choice ? 0 : 4);
    }

    // Connected only when all widgets exist: Proverka touches every input and marker, and the
    // addItem in pickList already changes a current index.
    for (QLineEdit* e : {Name_edit, Home_Edit, Office_Edit, Phone_Edit}) {
        connect(e, &QLineEdit::textChanged, this, &TSearch_Form::Proverka);
        e->installEventFilter(this);
    }
    for (QComboBox* c : {Streets_Combo, Activitys_Combo}) {
        connect(c, &QComboBox::currentIndexChanged, this, &TSearch_Form::Proverka);
        c->installEventFilter(this);
    }
    connect(Search_Button, &QPushButton::clicked, this, &TSearch_Form::Search_ButtonClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TSearch_Form::RzBitBtn1Click);
    connect(Close_Button, &QPushButton::clicked, this, &TSearch_Form::Close_ButtonClick);
    connect(Close_Form, &QToolButton::clicked, this, &TSearch_Form::Close_FormClick);

    // The timer looks for the finished read on the dialog's own thread, because widgets may not be
    // filled from the reading thread.
    m_poll.setInterval(30);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_reading.isReady())
            waitUntilReady();
    });
}

// Waits for the read before the members are destroyed, so closing the program during a long read
// can take as long as the read.
TSearch_Form::~TSearch_Form()
{
    m_reading.wait();
}

// A call made while a read is started, or after m_search is set, does nothing, even with another
// path or directory.
void TSearch_Form::prepare(const QString& dataPath, std::shared_ptr<const FirmDirectory> directory)
{
    if (m_search || m_reading.isStarted())
        return;
    // The work owns copies of the path and of the shared pointer and touches no widget. Lists and
    // search come back as one pair, so if either fails neither is used.
    m_reading.start([dataPath, directory = std::move(directory)] {
        // A connection of its own, read-write as every connection to Data.dat, so a journal left by a
        // killed writer is played back rather than failing the read.
        Database data(dataPath);
        SearchLists lists = readSearchLists(data);
        return std::make_pair(std::move(lists), FirmSearch::load(dataPath, directory));
    });
    m_poll.start();
}

// Returns at once when the data is already there or when no read was started. Otherwise it blocks
// until the read ends; from the poll timer that is no wait, as the read is ready by then.
void TSearch_Form::waitUntilReady()
{
    if (m_search || !m_reading.isStarted())
        return;
    // Stopped before the result is taken, so the timer does not come back for the same one. If
    // take throws, m_search stays null and the lists keep their contents.
    m_poll.stop();
    auto [lists, search] = m_reading.take(); // a failed read throws here, inside the caller's guard
    setData(lists, std::move(search));
}

// Sets the search and the lists together. A non-null m_search is what ready() reports and what
// turns later calls of prepare and waitUntilReady into no-ops.
void TSearch_Form::setData(const SearchLists& lists, std::shared_ptr<const FirmSearch> search)
{
    m_search = std::move(search);
    fillLists(lists);
}

void TSearch_Form::fillLists(const SearchLists& lists)
{
    const auto fill = [](QComboBox* combo, const std::vector<PickEntry>& entries) {
        const QString chosen = combo->currentData().toString();
        // clear and addItem change the current index, which would run Proverka on half-filled
        // lists. The signals are held back and Proverka is called once at the end.
        const QSignalBlocker block(combo);
        combo->clear();
        for (const PickEntry& e : entries)
            combo->addItem(e.text, e.value);
        // Data without entries still leaves a blank row, so row 0 exists for the fallback below
        // and for RzBitBtn1Click.
        if (combo->count() == 0)
            combo->addItem(QString(), QString());
        // The choice is kept by key, not by position: if the key moved from row 3 to row 5, row 5
        // becomes current. A key that is gone gives -1 from findData, which becomes row 0.
        combo->setCurrentIndex(std::max(0, combo->findData(chosen)));
    };
    fill(Streets_Combo, lists.streets);
    fill(Activitys_Combo, lists.rubrics);
    Proverka();
}

// Takes a snapshot of the inputs as they stand, without trimming the text. The second radio button
// of each pair alone decides the anywhere flags.
SearchFields TSearch_Form::fields() const
{
    SearchFields f;
    f.name = Name_edit->text();
    f.nameAnywhere = RzRadioButton2->isChecked();
    f.house = Home_Edit->text();
    f.office = Office_Edit->text();
    f.phone = Phone_Edit->text();
    f.phoneAnywhere = RzRadioButton6->isChecked();
    // The values are keys from the lists the engine gave; an empty one means "any".
    bool ok = false;
    // An empty key does not convert, so ok is false and the street keeps the value SearchFields
    // starts with; the key "42" sets it to 42. The rubric works the same way.
    if (const qint64 s = Streets_Combo->currentData().toString().toLongLong(&ok); ok)
        f.street = s;
    if (const qint64 r = Activitys_Combo->currentData().toString().toLongLong(&ok); ok)
        f.rubric = r;
    return f;
}

// Recomputes all markers and the search button from scratch, so it can be called at any time and
// in any order. Text of blanks alone counts as empty. An office number alone shows Image6 and
// enables the button; the radio buttons do not count.
void TSearch_Form::Proverka()
{
    const auto holds = [](const QLineEdit* e) { return !trimBlanks(e->text()).isEmpty(); };
    const auto chosen = [](const QComboBox* c) { return !c->currentData().toString().isEmpty(); };
    const bool name = holds(Name_edit), street = chosen(Streets_Combo), house = holds(Home_Edit),
               office = holds(Office_Edit), phone = holds(Phone_Edit), rubric = chosen(Activitys_Combo);
    Image1->setVisible(name);
    Image2->setVisible(street);
    Image5->setVisible(house);
    Image6->setVisible(office);
    Image3->setVisible(phone);
    Image4->setVisible(rubric);
    Search_Button->setEnabled(name || street || house || office || phone || rubric);
}

void TSearch_Form::Search_ButtonClick()
{
    // The method is public and can be called without a click, so the button's state is checked
    // again.
    if (!Search_Button->isEnabled())
        return;
    guarded(this, [this] {
        waitUntilReady();
        // The house is searched as trimmed, and the edit shows what was searched.
        if (const QString h = trimBlanks(Home_Edit->text()); !h.isEmpty() && h != Home_Edit->text())
            Home_Edit->setText(h);
        // The fields are read after the house was trimmed, so " 12" is searched as "12". accept is
        // reached only when the runner returns normally; a throw skips it and the entries stay.
        m_run(fields(), *m_search);
        accept();
    });
}

// Empties the inputs and returns the focus to the name. The closing Proverka does not depend on
// the change signals, which are sent only for fields that really changed.
void TSearch_Form::RzBitBtn1Click()
{
    for (QLineEdit* e : {Name_edit, Home_Edit, Office_Edit, Phone_Edit})
        e->clear();
    Streets_Combo->setCurrentIndex(0);
    Activitys_Combo->setCurrentIndex(0);
    Name_edit->setFocus();
    Proverka();
}

// The fields keep their text between showings; selecting the name lets the next typed letter
// replace it.
void TSearch_Form::RzFormShape1FormShow()
{
    Name_edit->setFocus();
    Name_edit->selectAll();
}

void TSearch_Form::showEvent(QShowEvent* event)
{
    // A larger desktop font needs more room than the dialog's first size: it grows rather than squeeze
    // the choice boxes until their two lines overlap.
    if (QLayout* l = layout()) {
        // activate makes the layout compute its minimum now, before it is read. The larger value
        // wins in each direction, so the dialog never shrinks here: 471 x 457 against a minimum of
        // 460 x 480 becomes 471 x 480.
        l->activate();
        if (const QSize least = size().expandedTo(l->totalMinimumSize()); least != size())
            setFixedSize(least);
    }
    QDialog::showEvent(event);
    RzFormShape1FormShow();
}

// Sees the key presses of the four edits and two pick lists before they do. Returning true
// swallows the key, returning false passes it on.
bool TSearch_Form::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // An Alt chord types nothing into an edit and neither opens nor moves a pick list.
        if (isAltChord(*key))
            return true;
        // A pick list drops down when the user starts typing in it, and the typed letter finds its entry.
        auto* combo = qobject_cast<QComboBox*>(watched);
        // Tab, Enter and Esc carry control characters as text, which isPrint refuses, so they keep
        // their usual meaning. Ctrl chords are left out by their modifier.
        if (combo && !key->text().isEmpty() && key->text()[0].isPrint() &&
            !(key->modifiers() & Qt::ControlModifier)) {
            // The popup is opened first and the same key then goes on to the box, so the first
            // letter is not lost.
            combo->showPopup();
            return false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tl::ui
