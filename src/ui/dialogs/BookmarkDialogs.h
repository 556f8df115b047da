// The three dialogs of the bookmark list buttons: a new list, and the confirmations of removing and of
// clearing the current list. Each is modal (no minimise or maximise button), centred over the main
// window, and closes on Esc or "Отменить" without changing anything.
#pragma once

#include "bookmarks/BookmarkStore.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tl::ui {

class TAddFavore_Form : public QDialog {
    Q_OBJECT
public:
    // create stores a list under the name as typed and tells how it went; a duplicate keeps the dialog open.
    using Create = std::function<NewListResult(const QString& typedName)>;

    TAddFavore_Form(Create create, QWidget* parent);

    // Opens the dialog with an empty name; the list is created (or not) before it returns.
    int exec() override;
    // "Добавить".
    void addClicked();

private:
    QLineEdit* Edit_Name = nullptr;
    QLabel* Image_Ok = nullptr;   // shown while the trimmed name is not empty
    QLabel* Label_Fail = nullptr; // the duplicate warning, blinking red while shown
    QPushButton* Button_Cancel = nullptr;
    QPushButton* Button_Add = nullptr;

    void nameChanged();
    void blink();

    Create m_create;
    QTimer m_blink;
    bool m_blinkOn = false;
};

// The confirmation of "Удалить" or "Очистить" for the list named in its read-only field.
class TConfirmFavore_Form : public QDialog {
    Q_OBJECT
public:
    TConfirmFavore_Form(const QString& objectName, const QString& title, const QString& confirmText,
                        QWidget* parent);

    // Shows listName; true when the user confirmed.
    bool confirm(const QString& listName);

private:
    QLabel* Question_Label = nullptr; // the title's question, in full
    QLineEdit* Edit_Name = nullptr;
    QPushButton* Button_Cancel = nullptr;
    QPushButton* Button_Confirm = nullptr;
};

// TRemoveFavore_Form and TClearFavore_Form.
TConfirmFavore_Form* makeRemoveFavoreForm(QWidget* parent);
TConfirmFavore_Form* makeClearFavoreForm(QWidget* parent);

} // namespace tl::ui
