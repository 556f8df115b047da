// The card view: the trees it fills from a card, and the rubric tree following the selected address.
#include "directory/FirmCard.h"
#include "ui/CardView.h"

#include <QTest>
#include <QTreeWidget>

using namespace tl;
using namespace tl::ui;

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
        QTest::qWait(20); // the rubric tree follows a moment after the change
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
        QTest::qWait(20);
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
