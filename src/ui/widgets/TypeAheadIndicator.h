// The small yellow panel beside the current row that shows the letters typed into a list.
#pragma once

#include <QFrame>

class QLabel;

namespace tl::ui {

class TypeAheadIndicator : public QFrame {
    Q_OBJECT
public:
    // names: the panel's, the label's and the two pictures' object names for this list.
    TypeAheadIndicator(QWidget* parent, const QString& panelName, const QString& labelName,
                       const QString& leftPictureName, const QString& rightPictureName);

    void setText(const QString& text);
    QString text() const;
    // The right picture: shown when a typed character found nothing or the buffer is full.
    void setNoHitShown(bool shown);
    bool noHitShown() const;

    QLabel* label() const { return m_label; }

private:
    QLabel* m_label = nullptr;
    QLabel* m_noHit = nullptr;
};

} // namespace tl::ui
