// The firms tab: the alphabetical firm list Grid_TL over Query_Main, its search bar and the name search,
// and the firm card area beside it.
#pragma once

#include "directory/FirmDirectory.h"
#include "ui/MainState.h"

#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace tl {
class FirmListModel;
}

namespace tl::ui {

class ResultGrid;

class Firms_Tab : public QWidget {
    Q_OBJECT
public:
    Firms_Tab(MainState& state, QWidget* parent = nullptr);

    // Query_Main opened on every firm of the directory.
    void setDirectory(std::shared_ptr<const FirmDirectory> directory);

    // Search_ButtonClick: searches in search mode, cancels in cancel mode.
    void NameSearch();
    void Grid_TL_ACTIVATION();
    void Firms_TabShow();
    // Shows Progress_For_Grid over the grid and raises it by 20 percent.
    void Progress();

    bool inCancelMode() const { return m_cancelMode; }
    int rowCount() const;
    FirmListModel* Query_Main() const { return m_model; }

    ResultGrid* Grid_TL = nullptr;
    QLabel* RzLabel1 = nullptr;
    QLineEdit* Find_edit = nullptr;
    QToolButton* Image_Clear_Field = nullptr;
    QPushButton* Search_Button = nullptr;
    QLabel* Label_Nothing = nullptr;
    QProgressBar* Progress_For_Grid = nullptr;
    QMenu* PopupMenu_Main = nullptr;
    QAction* Copy = nullptr;
    QAction* Add_To_Favore = nullptr;
    QAction* Add_All_To_Favore = nullptr;
    QSplitter* RzSplitter1 = nullptr;
    QTabWidget* Additional_Panel = nullptr;

Q_SIGNALS:
    // The list's content changed: the print and save buttons are to follow it (ProverkaOtcheta).
    void listContentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSearchBar(QWidget* pane);
    void buildGrid(QWidget* pane);
    void setCancelMode(bool cancel);
    void search();
    void cancelSearch();
    void openQueryMain(std::vector<quint32>* rows);
    void hideProgress();
    void Find_editChange();
    void Image_Clear_FieldClick();
    void Grid_TLSelectionChanged();

    MainState& m_state;
    std::shared_ptr<const FirmDirectory> m_directory;
    FirmListModel* m_model = nullptr;
    QWidget* m_gridHost = nullptr;
    bool m_cancelMode = false;
};

} // namespace tl::ui
