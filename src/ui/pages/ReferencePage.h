// The two reference pages "Справочные службы" and "Государственные органы": one HTML view each
// (HTML_SPR, HTML_GOS), loaded from Html/Slujbi/ on the first showing only, so a later visit finds the
// page as it was left.
#pragma once

#include "core/ProgramFolder.h"

#include <QTextBrowser>

namespace tl::ui {

class ReferencePage : public QTextBrowser {
    Q_OBJECT
public:
    // relativeFile: below the program folder, e.g. "Html/Slujbi/Spravka.html".
    ReferencePage(const char* objectName, QString relativeFile, QWidget* parent = nullptr);

    void setFolder(const ProgramFolder& folder) { m_folder = folder; }
    // Loads the page unless it has been loaded; a missing page is told in the view and tried again at
    // the next showing.
    void loadOnce();
    bool loaded() const { return m_loaded; }

private:
    ProgramFolder m_folder;
    QString m_file;
    bool m_loaded = false;
};

} // namespace tl::ui
