// The extended search dialog "Поиск": name, street, house, office, telephone and rubric, with a marker
// on each group that holds something. Its pick lists and the search's memory are read on a thread when
// it is first opened, so the program's start does not wait for them.
#pragma once

#include "core/Parallel.h"
#include "directory/FirmDirectory.h"
#include "search/FirmSearch.h"
#include "search/SearchLists.h"
#include "search/SearchStatement.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tl::ui {

class TSearch_Form : public QDialog {
    Q_OBJECT
public:
    // run performs the search for the fields the dialog holds; when it throws, the guard shows the
    // message and the dialog stays open.
    using Runner = std::function<void(const SearchFields&, const FirmSearch&)>;
    TSearch_Form(Runner run, QWidget* parent = nullptr);
    ~TSearch_Form() override;

    // Starts reading the pick lists and the search's memory from the file at dataPath, once.
    void prepare(const QString& dataPath, std::shared_ptr<const FirmDirectory> directory);
    // The read is done and the lists are filled.
    bool ready() const { return m_search != nullptr; }
    // Waits for the read (a search started before it ended needs it).
    void waitUntilReady();
    // Fills the lists at once, without a thread (tests).
    void setData(const SearchLists& lists, std::shared_ptr<const FirmSearch> search);

    // What the fields ask for now.
    SearchFields fields() const;

    void Proverka();
    void Search_ButtonClick();
    void RzBitBtn1Click();
    void Close_ButtonClick() { reject(); }
    void Close_FormClick() { reject(); }
    void RzFormShape1FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGroupBox* Name_Group = nullptr;
    QLineEdit* Name_edit = nullptr;
    QRadioButton* RzRadioButton1 = nullptr;
    QRadioButton* RzRadioButton2 = nullptr;
    QComboBox* Streets_Combo = nullptr;
    QLineEdit* Home_Edit = nullptr;
    QLineEdit* Office_Edit = nullptr;
    QLineEdit* Phone_Edit = nullptr;
    QLabel* RzLabel1 = nullptr;
    QRadioButton* RzRadioButton5 = nullptr;
    QRadioButton* RzRadioButton6 = nullptr;
    QComboBox* Activitys_Combo = nullptr;
    QPushButton* Search_Button = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QPushButton* Close_Button = nullptr;
    QToolButton* Close_Form = nullptr;
    QLabel* Image1 = nullptr; // name
    QLabel* Image2 = nullptr; // street
    QLabel* Image3 = nullptr; // telephone
    QLabel* Image4 = nullptr; // rubric
    QLabel* Image5 = nullptr; // house
    QLabel* Image6 = nullptr; // office

    void fillLists(const SearchLists& lists);

    Runner m_run;
    parallel::BackgroundRead<std::pair<SearchLists, std::shared_ptr<const FirmSearch>>> m_reading;
    QTimer m_poll;
    std::shared_ptr<const FirmSearch> m_search;
};

} // namespace tl::ui
