// The card view: the trees it fills from a card, and the rubric tree following the selected address.
#include "directory/FirmCard.h"
#include "ui/widgets/CardView.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

using namespace tl;
using namespace tl::ui;

Q_DECLARE_METATYPE(tl::FirmCard)

namespace {

CardNode node(CardNode::Kind kind, const QString& text, qint32 linkId = 0, std::vector<CardNode> children = {})
{
    return {kind, text, {}, linkId, 0, std::move(children)};
}

// Full name, two addresses with telephones, an e-mail.
FirmCard sampleCard()
{
    FirmCard card;
    card.nodes = {node(CardNode::Kind::FullName, "Общество"),
                  node(CardNode::Kind::Address, "Адрес 1", 11, {node(CardNode::Kind::Phone, "11-11-11")}),
                  node(CardNode::Kind::Address, "Адрес 2", 22, {node(CardNode::Kind::Phone, "22-22-22")}),
                  node(CardNode::Kind::Email, "a@b.ru")};
    card.rubrics = {{1, "АПТЕКИ", false}, {2, "Оптика", false}};
    return card;
}

} // namespace

class TestCardView : public QObject {
    Q_OBJECT
    std::unique_ptr<CardView> m_view;
    QList<qint32> m_asked;

    void select(int root, int child = -1)
    {
        QTreeWidgetItem* item = m_view->details()->topLevelItem(root);
        m_view->details()->setCurrentItem(child < 0 ? item : item->child(child));
        settle();
    }

    // The rubric tree follows a moment after a change (a 1 ms timer). qWait can end without a last
    // round of events when the process was not run for the whole wait, so one more round runs the
    // timer, which is due by then.
    static void settle()
    {
        QTest::qWait(20);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        m_view = std::make_unique<CardView>(QStringLiteral("INFO_TreeView"), QStringLiteral("ACTIVITY_TreeView"));
        m_asked.clear();
        m_view->setRubricSource([this](qint32 address) {
            m_asked << address;
            return std::vector<CardRubric>{{9, QStringLiteral("Рубрика %1").arg(address), false}};
        });
        m_view->showCard(sampleCard());
        settle();
    }

    void showsTheCardWithTheFirstAddressRubrics()
    {
        QCOMPARE(m_view->detailTexts(), (QStringList{"Общество", "Адрес 1", "11-11-11", "Адрес 2", "22-22-22", "a@b.ru"}));
        QCOMPARE(m_view->details()->currentItem()->text(0), QStringLiteral("Общество"));
        QVERIFY(m_view->details()->topLevelItem(1)->isExpanded());
        QCOMPARE(m_view->rubricTexts(), (QStringList{"аптеки", "оптика"})); // lower case
        QCOMPARE(m_view->shownAddressIndex(), 0);
        QVERIFY(m_asked.isEmpty()); // selecting the full name reads no rubrics
    }

    void rubricsFollowTheSelectedAddress()
    {
        // Index 0 is the full name, so the first telephone of the first address rebuilds once.
        select(1, 0);
        QCOMPARE(m_asked, (QList<qint32>{11}));
        QCOMPARE(m_view->shownAddressIndex(), 1);
        // Another telephone of the address shown: nothing is read again.
        select(1, 0);
        select(1);
        QCOMPARE(m_asked, (QList<qint32>{11, 11})); // the address node itself always reads
        // A telephone of the second address shows that address's rubrics.
        select(2, 0);
        QCOMPARE(m_asked.last(), 22);
        QCOMPARE(m_view->rubricTexts(), (QStringList{"рубрика 22"}));
        // The e-mail changes nothing.
        select(3);
        QCOMPARE(m_asked.size(), 3);
        QCOMPARE(m_view->rubricTexts(), (QStringList{"рубрика 22"}));
    }

    void longLinesScrollAndShowTheirToolTip_data()
    {
        QTest::addColumn<FirmCard>("card");
        QTest::addColumn<bool>("rubricTree"); // the long line is in the rubric tree, not the details
        QTest::addColumn<int>("root");
        QTest::addColumn<int>("child");
        QTest::addColumn<bool>("scrolls");
        const QString longText = QStringLiteral("Общество с ограниченной ответственностью ").repeated(3).left(140);
        const auto with = [](std::vector<CardNode> nodes, std::vector<CardRubric> rubrics = {}) {
            FirmCard card;
            card.nodes = std::move(nodes);
            card.rubrics = std::move(rubrics);
            return card;
        };
        QTest::newRow("a long full name")
            << with({node(CardNode::Kind::FullName, longText)}) << false << 0 << -1 << true;
        QTest::newRow("a long address line")
            << with({node(CardNode::Kind::FullName, "Общество"), node(CardNode::Kind::Address, longText, 5)})
            << false << 1 << -1 << true;
        QTest::newRow("a telephone with a long note")
            << with({node(CardNode::Kind::Address, "Адрес", 5,
                          {node(CardNode::Kind::Phone, "11-11-11  (" + longText.left(130) + ")")})})
            << false << 0 << 0 << true;
        QTest::newRow("a long note") << with({node(CardNode::Kind::Note, longText)}) << false << 0 << -1 << true;
        QTest::newRow("a long rubric") << with({node(CardNode::Kind::Address, "Адрес", 5)}, {{1, longText, false}})
                                       << true << 0 << -1 << true;
        QTest::newRow("short lines fit the tree")
            << with({node(CardNode::Kind::FullName, "Общество")}) << false << 0 << -1 << false;
    }

    void longLinesScrollAndShowTheirToolTip()
    {
        QFETCH(FirmCard, card);
        QFETCH(bool, rubricTree);
        QFETCH(int, root);
        QFETCH(int, child);
        QFETCH(bool, scrolls);
        m_view->resize(320, 400);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->showCard(card);
        QTreeWidget* tree = rubricTree ? m_view->rubrics() : m_view->details();
        QTreeWidgetItem* item = tree->topLevelItem(root);
        if (child >= 0)
            item = item->child(child);
        const QString text = item->text(0);
        QCOMPARE(item->toolTip(0), text);

        QTRY_COMPARE(tree->horizontalScrollBar()->maximum() > 0, scrolls);
        // The line is drawn whole: its cell is as wide as its text, however narrow the tree.
        const QRect cell = tree->visualItemRect(item);
        QVERIFY(cell.width() >= tree->iconSize().width() + tree->fontMetrics().horizontalAdvance(text));
        if (scrolls) {
            // Scrolled to its end, the line's end is in view.
            tree->horizontalScrollBar()->setValue(tree->horizontalScrollBar()->maximum());
            QVERIFY(tree->visualItemRect(item).right() <= tree->viewport()->width() + 1);
        }
    }

    void aCardWithoutRubricsKeepsTheShownIndex()
    {
        select(2);
        FirmCard none = sampleCard();
        none.rubrics.clear();
        m_view->showCard(none);
        QCOMPARE(m_view->shownAddressIndex(), 2);
        QVERIFY(m_view->rubricTexts().isEmpty());
    }
};

QTEST_MAIN(TestCardView)
#include "tst_cardview.moc"
