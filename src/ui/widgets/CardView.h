// The firm card as the user sees it: the details tree (addresses with their telephones, e-mail, sites,
// full name, form of ownership, note) and, where the list has one, the rubric tree of one address, which
// follows the address or telephone selected. Links open through the desktop. The firms tab, the rubric
// tab and the bookmarks tab each hold one, with their own object names.
#pragma once

#include "directory/FirmCard.h"

#include <QWidget>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace tl::ui {

class CardView : public QWidget {
    Q_OBJECT
public:
    using RubricSource = std::function<std::vector<CardRubric>(qint32 addressId)>;

    // detailsName and rubricsName are the trees' object names; an empty rubricsName means no rubric tree.
    CardView(const QString& detailsName, const QString& rubricsName, QWidget* parent = nullptr);

    void setRubricSource(RubricSource source) { m_rubricSource = std::move(source); }

    // Fills both trees from the card: every node expanded, the first root node shown and selected; the
    // rubric tree shows the first address's rubrics.
    void showCard(const FirmCard& card);
    void clear();
    bool hasNodes() const;

    // The trees' texts in display order (each address before its telephones), as copied to the clipboard.
    QStringList detailTexts() const;
    QStringList rubricTexts() const;

    // Position among the root nodes of the address whose rubrics the rubric tree shows.
    int shownAddressIndex() const { return m_shownAddressIndex; }

    QTreeWidget* details() const { return m_details; }
    QTreeWidget* rubrics() const { return m_rubrics; }

private:
    void fillRubrics(const std::vector<CardRubric>& rubrics);
    void detailsSelectionChanged();
    void openLink(QTreeWidgetItem* item);

    QTreeWidget* m_details = nullptr;
    QTreeWidget* m_rubrics = nullptr;
    RubricSource m_rubricSource;
    int m_shownAddressIndex = 0;
};

} // namespace tl::ui
