#include "ui/widgets/CardView.h"

#include "ui/Contrast.h"
#include "ui/Pictures.h"
#include "ui/widgets/ReadableRows.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::ui {
namespace {

enum Role { LinkRole = Qt::UserRole + 1, LinkIdRole };

// A card tree that shows its current line without announcing it: the card is refilled while the user
// steps through a list, and a focus event from a tree that does not hold the keyboard focus would make
// a screen reader follow the card and lose the list. Once the tree has the focus, lines are announced
// as usual.
class CardTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        if (hasFocus()) {
            QTreeWidget::currentChanged(current, previous);
            return;
        }
        // The tree view's own step only repaints the two lines and announces the new one.
        QAbstractItemView::currentChanged(current, previous);
        viewport()->update();
    }
};

// What a screen reader says before a line: the picture tells the kind to the eye.
QString kindCaption(CardNode::Kind kind)
{
    switch (kind) {
    case CardNode::Kind::Address:
        return QStringLiteral("Адрес");
    case CardNode::Kind::Phone:
        return QStringLiteral("Телефон");
    case CardNode::Kind::Email:
        return QStringLiteral("E-mail");
    case CardNode::Kind::Site:
        return QStringLiteral("Сайт");
    case CardNode::Kind::FullName:
        return QStringLiteral("Полное наименование");
    case CardNode::Kind::Ownership:
        return QStringLiteral("Форма собственности");
    case CardNode::Kind::Note:
        return QStringLiteral("Примечание");
    }
    return {};
}

QTreeWidget* makeTree(QWidget* parent, const QString& name)
{
    auto* tree = new CardTree(parent);
    tree->setObjectName(name);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setIconSize(QSize(16, 16));
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setExpandsOnDoubleClick(false);
    // Lines are never elided: the one column fills the tree and grows to the widest line, which brings
    // the horizontal scroll bar when that line is wider than the tree.
    tree->setTextElideMode(Qt::ElideNone);
    tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->header()->setStretchLastSection(true);
    // The selected line's highlight as dark as its white text needs for AA, as in the lists.
    tree->setPalette(ReadableRowsDelegate::readableSelection(tree->palette()));
    return tree;
}

// The stretched column never gets narrower than its minimum section size, so that minimum follows the
// widest line shown (indentation and picture included).
void fitColumnToLines(QTreeWidget* tree)
{
    const QAbstractItemView* view = tree; // the tree's own column width is reached through its base
    tree->header()->setMinimumSectionSize(std::max(view->sizeHintForColumn(0), 20));
}

QWidget* group(QWidget* parent, const QString& caption, QWidget* content)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(caption, box);
    title->setObjectName(QStringLiteral("Group_Caption"));
    title->setStyleSheet(QStringLiteral("background: rgb(239, 231, 171); color: rgb(60, 0, 0); font-weight: bold; "
                                        "padding: 3px; border: 1px solid rgb(200, 190, 130);"));
    layout->addWidget(title);
    content->setParent(box);
    layout->addWidget(content, 1);
    return box;
}

// link: the colour of a line that opens something (a site, an e-mail, the map).
QTreeWidgetItem* itemOf(const CardNode& node, const QColor& link)
{
    auto* item = new QTreeWidgetItem(QStringList{node.text});
    item->setIcon(0, cardPicture(node.picture));
    item->setData(0, LinkRole, node.link);
    item->setData(0, LinkIdRole, node.linkId);
    item->setToolTip(0, node.text); // the whole line, also while it is scrolled out of sight
    item->setData(0, Qt::AccessibleTextRole, kindCaption(node.kind) + QStringLiteral(": ") + node.text);
    if (!node.link.isEmpty())
        item->setForeground(0, link);
    for (const CardNode& child : node.children)
        item->addChild(itemOf(child, link));
    return item;
}

// A left-button release over a node that has a link opens it, as the tree's automatic links do.
class LinkOpener : public QObject {
public:
    LinkOpener(QTreeWidget* tree, std::function<void(QTreeWidgetItem*)> open)
        : QObject(tree), m_tree(tree), m_open(std::move(open))
    {
        tree->viewport()->installEventFilter(this);
        tree->viewport()->setMouseTracking(true);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton)
                if (QTreeWidgetItem* item = m_tree->itemAt(me->position().toPoint()))
                    m_open(item);
        } else if (e->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(e);
            QTreeWidgetItem* item = m_tree->itemAt(me->position().toPoint());
            const bool link = item && !item->data(0, LinkRole).toString().isEmpty();
            m_tree->viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
        return false;
    }

private:
    QTreeWidget* m_tree;
    std::function<void(QTreeWidgetItem*)> m_open;
};

} // namespace

CardView::CardView(const QString& detailsName, const QString& rubricsName, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    m_details = makeTree(nullptr, detailsName);
    m_details->setAccessibleName(QStringLiteral("Адреса, телефоны, e-mail и сайты фирмы"));
    split->addWidget(group(split, QStringLiteral("         Адреса / Телефоны / E-mail / WWW  "), m_details));
    if (!rubricsName.isEmpty()) {
        m_rubrics = makeTree(nullptr, rubricsName);
        m_rubrics->setRootIsDecorated(false);
        m_rubrics->setAccessibleName(QStringLiteral("Виды деятельности фирмы"));
        split->addWidget(group(split, QStringLiteral("         Виды деятельности  "), m_rubrics));
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 1);
    }
    layout->addWidget(split);

    // The rubric tree follows the selection a moment after it changes, once the tree has settled.
    connect(m_details, &QTreeWidget::itemSelectionChanged, this,
            [this] { QTimer::singleShot(1, this, &CardView::detailsSelectionChanged); });
    new LinkOpener(m_details, [this](QTreeWidgetItem* item) { openLink(item); });
}

void CardView::clear()
{
    m_details->clear();
    fitColumnToLines(m_details);
    if (m_rubrics) {
        m_rubrics->clear();
        fitColumnToLines(m_rubrics);
    }
}

bool CardView::hasNodes() const { return m_details->topLevelItemCount() > 0; }

void CardView::fillRubrics(const std::vector<CardRubric>& rubrics)
{
    if (!m_rubrics)
        return;
    m_rubrics->setUpdatesEnabled(false);
    m_rubrics->clear();
    for (const QString& text : FirmCard::rubricTreeTexts(rubrics)) {
        auto* item = new QTreeWidgetItem(m_rubrics, QStringList{text});
        item->setIcon(0, cardPicture(CardNode::RubricPicture));
        item->setToolTip(0, text);
    }
    fitColumnToLines(m_rubrics);
    m_rubrics->horizontalScrollBar()->setValue(0);
    if (m_rubrics->topLevelItemCount() > 0) {
        m_rubrics->scrollToTop();
        m_rubrics->setCurrentItem(m_rubrics->topLevelItem(0));
    }
    m_rubrics->setUpdatesEnabled(true);
}

void CardView::showCard(const FirmCard& card)
{
    fillRubrics(card.rubrics); // empties the rubric tree first
    if (m_rubrics && !card.rubrics.empty())
        m_shownAddressIndex = 0;
    m_details->setUpdatesEnabled(false);
    m_details->clear();
    // The links' dark blue, lighter on a dark desktop, so that they read on the tree's base.
    const QColor linkColour =
        withContrast(QColor(0, 70, 160), m_details->palette().color(QPalette::Base), kTextContrast);
    for (const CardNode& node : card.nodes)
        m_details->addTopLevelItem(itemOf(node, linkColour));
    if (hasNodes()) {
        m_details->expandAll();
        m_details->scrollToTop();
        m_details->setCurrentItem(m_details->topLevelItem(0));
    }
    fitColumnToLines(m_details);
    m_details->horizontalScrollBar()->setValue(0);
    m_details->setUpdatesEnabled(true);
}

void CardView::detailsSelectionChanged()
{
    if (!m_rubrics || !m_rubricSource)
        return;
    QTreeWidgetItem* item = m_details->currentItem();
    if (!item)
        return;
    QTreeWidgetItem* address = nullptr;
    if (QTreeWidgetItem* parent = item->parent()) {
        // A telephone: its address, unless the rubric tree already shows that one.
        if (m_details->indexOfTopLevelItem(parent) != m_shownAddressIndex)
            address = parent;
    } else if (item->data(0, LinkIdRole).toInt() != 0) {
        address = item;
    }
    if (!address)
        return;
    m_shownAddressIndex = m_details->indexOfTopLevelItem(address);
    fillRubrics(m_rubricSource(address->data(0, LinkIdRole).toInt()));
}

void CardView::openLink(QTreeWidgetItem* item)
{
    const QString link = item->data(0, LinkRole).toString();
    if (link.isEmpty())
        return;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    QDesktopServices::openUrl(QUrl::fromUserInput(link));
    QGuiApplication::restoreOverrideCursor();
}

QStringList CardView::detailTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_details->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* root = m_details->topLevelItem(i);
        texts << root->text(0);
        for (int k = 0; k < root->childCount(); ++k)
            texts << root->child(k)->text(0);
    }
    return texts;
}

QStringList CardView::rubricTexts() const
{
    QStringList texts;
    if (m_rubrics) {
        for (int i = 0; i < m_rubrics->topLevelItemCount(); ++i)
            texts << m_rubrics->topLevelItem(i)->text(0);
    }
    return texts;
}

} // namespace tl::ui
