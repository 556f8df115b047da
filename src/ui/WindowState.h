// TLFormState: the main window's position remembered between runs in "<executable name>.ini", section
// "Form_MainFormState". Read before the first showing, written at close.
#pragma once

#include <QString>

class QWidget;

namespace tl::ui {

class TLFormState {
public:
    TLFormState(QString iniPath, QString section);

    const QString& iniPath() const { return m_iniPath; }
    // "Saved": a state was saved, so the window is not centred on the screen.
    bool saved() const;
    // Gives the window its saved normal position, bounded by the monitor it is on (its frame moved to the
    // top-left corner when its corner lies on no monitor), and maximises it when it was closed
    // maximised. Does nothing without a saved state.
    void restore(QWidget* window) const;
    // Writes the window's state; returns the system's message when the file cannot be written.
    QString save(const QWidget* window) const;

private:
    QString m_iniPath;
    QString m_section;
};

} // namespace tl::ui
