/*
 * Lays out a left picture, a stretching text label and a right picture in a fixed-size row. The
 * caller supplies the text and switches the right picture; showing and placing the panel are left
 * to the caller too, as it starts hidden.
 */
#include "ui/widgets/TypeAheadIndicator.h"

#include "ui/Pictures.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tl::ui {

TypeAheadIndicator::TypeAheadIndicator(QWidget* parent, const QString& panelName, const QString& labelName,
                                       const QString& leftPictureName, const QString& rightPictureName)
    : QFrame(parent)
{
    setObjectName(panelName);
    setFixedSize(180, 24);
    setFrameShape(QFrame::Box);
    // The selector names this panel's object, so the border and background do not spread to the
    // labels, which are QFrames too.
    setStyleSheet(QStringLiteral("QFrame#%1 { background: rgb(253, 233, 85); border: 1px solid rgb(190, 160, 40); }")
                      .arg(panelName));
    // Clicks fall through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    auto* left = new QLabel(this);
    left->setObjectName(leftPictureName);
    left->setPixmap(typeAheadPicture(false, devicePixelRatioF()));
    m_label = new QLabel(this);
    m_label->setObjectName(labelName);
    m_label->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0); font-weight: bold; background: transparent;"));
    m_noHit = new QLabel(this);
    m_noHit->setObjectName(rightPictureName);
    m_noHit->setPixmap(typeAheadPicture(true, devicePixelRatioF()));
    m_noHit->hide();
    row->addWidget(left);
    row->addWidget(m_label, 1);
    row->addWidget(m_noHit);
    hide();
}

void TypeAheadIndicator::setText(const QString& text) { m_label->setText(text); }
QString TypeAheadIndicator::text() const { return m_label->text(); }
void TypeAheadIndicator::setNoHitShown(bool shown) { m_noHit->setVisible(shown); }
// isHidden() reports the picture's own state; isVisible() would be false whenever the panel itself
// is hidden.
bool TypeAheadIndicator::noHitShown() const { return !m_noHit->isHidden(); }

} // namespace tl::ui
