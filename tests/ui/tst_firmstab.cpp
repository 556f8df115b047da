// The firms tab as the user drives it: the search bar's states, the name search and its cancel, the
// focus rules, and the deferred card read.
#include "Fixture.h"
#include "core/Database.h"
#include "directory/FirmListModel.h"
#include "ui/FirmsTab.h"
#include "ui/ResultGrid.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tl;
using namespace tl::ui;

namespace {

void typeText(QWidget* w, const QString& text)
{
    // QTest::keyClicks cannot send Cyrillic; key events with the text can.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

QString header(Firms_Tab& tab)
{
    return tab.Query_Main()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

class TestFirmsTab : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<FirmCardReader> m_reader;
    std::shared_ptr<const FirmDirectory> m_directory;
    std::unique_ptr<MainState> m_state;
    std::unique_ptr<Firms_Tab> m_tab;

private Q_SLOTS:
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("Data.dat"));
        QStringList sql = test::firmTables() + test::cardTables();
        sql << QStringLiteral("INSERT INTO FIRM (ID, NAME, HTML_BOOL, NOTE_ID) VALUES (1, 'АПТЕКА №1', 'True', 0), "
                              "(2, 'БАНК', 'False', 5), (3, 'КАФЕ \"Д''АРТАНЬЯН\"', 'False', 0), (4, 'АВТО 50%', 'False', 0)")
            << QStringLiteral("INSERT INTO NOTE VALUES (5, 'Круглосуточно')");
        QVERIFY(test::writeDatabase(path, sql));
        m_db = std::make_unique<Database>(path, Database::Access::ReadOnly);
        m_directory = FirmDirectory::load(*m_db);
        m_reader = std::make_unique<FirmCardReader>(*m_db);
    }

    void init()
    {
        m_state = std::make_unique<MainState>();
        m_state->FirmReadTimer.setInterval(100);
        m_tab = std::make_unique<Firms_Tab>(*m_state);
        m_tab->setDirectory(m_directory, m_reader.get(), ProgramFolder(m_dir.path()));
        m_tab->resize(900, 500);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowActive(m_tab.get()));
        m_tab->Firms_TabShow();
    }
    void cleanup() { m_tab.reset(); }

    void startsWithTheFullListAndAnIdleSearchBar()
    {
        QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (4)"));
        QCOMPARE(m_tab->Search_Button->text(), QStringLiteral("Искать"));
        QVERIFY(!m_tab->Search_Button->isEnabled());
        QVERIFY(m_tab->Label_Nothing->isHidden());
        QVERIFY(m_tab->Progress_For_Grid->isHidden());
        QVERIFY(!m_tab->Add_All_To_Favore->isEnabled());
        QCOMPARE(m_tab->Grid_TL->currentRow(), 0);
    }

    void typedLettersBecomeCapitalsAndAreCut()
    {
        typeText(m_tab->Find_edit, QStringLiteral("кафе d'а"));
        QCOMPARE(m_tab->Find_edit->text(), QStringLiteral("КАФЕ D'А"));
        typeText(m_tab->Find_edit, QStringLiteral("абвгдежзийклмнопрст"));
        QCOMPARE(m_tab->Find_edit->text().size(), 21);
    }

    void blanksAloneCannotStartASearch()
    {
        typeText(m_tab->Find_edit, QStringLiteral("   "));
        QVERIFY(!m_tab->Search_Button->isEnabled());
        QTest::keyClick(m_tab->Find_edit, Qt::Key_Return);
        QCOMPARE(m_tab->Search_Button->text(), QStringLiteral("Искать"));
        QCOMPARE(m_tab->Query_Main()->rowCount(), 4);
    }

    void searchThenCancelByEscapeInTheGrid()
    {
        m_tab->Find_edit->setFocus();
        typeText(m_tab->Find_edit, QStringLiteral("кругл")); // found by the note only
        QVERIFY(m_tab->Search_Button->isEnabled());
        // Capitals do not match the note's small letters; the typed text was made capital.
        QTest::keyClick(m_tab->Find_edit, Qt::Key_Return);
        QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (0)"));
        QTest::keyClick(m_tab->Search_Button, Qt::Key_Escape);

        m_tab->Image_Clear_Field->click();
        QVERIFY(!m_tab->Search_Button->isEnabled());
        typeText(m_tab->Find_edit, QStringLiteral("а"));
        QTest::keyClick(m_tab->Find_edit, Qt::Key_Return);

        QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (4)"));
        QCOMPARE(m_tab->Search_Button->text(), QStringLiteral("Отменить"));
        QVERIFY(!m_tab->Find_edit->isEnabled());
        QVERIFY(!m_tab->Image_Clear_Field->isEnabled());
        QVERIFY(m_tab->Add_All_To_Favore->isEnabled());
        QVERIFY(m_state->FirmFilterActive);
        QVERIFY(m_tab->Grid_TL->hasFocus());
        QVERIFY(m_tab->Progress_For_Grid->isHidden());
        QCOMPARE(m_tab->Progress_For_Grid->value(), 0);

        QTest::keyClick(m_tab->Grid_TL, Qt::Key_Escape);
        QCOMPARE(m_tab->Search_Button->text(), QStringLiteral("Искать"));
        QVERIFY(!m_state->FirmFilterActive);
        QVERIFY(m_tab->Find_edit->isEnabled());
        QCOMPARE(m_tab->Find_edit->text(), QStringLiteral("А")); // kept for another try
        QVERIFY(m_tab->Search_Button->isEnabled());
        QVERIFY(m_tab->Grid_TL->hasFocus());
        QVERIFY(!m_tab->Add_All_To_Favore->isEnabled());
    }

    void emptyResultShowsTheLabelAndCancelRefocusesTheEdit()
    {
        m_tab->Find_edit->setFocus();
        typeText(m_tab->Find_edit, QStringLiteral("ЯЯЯ"));
        QTest::keyClick(m_tab->Find_edit, Qt::Key_Return);
        QVERIFY(m_tab->Label_Nothing->isVisible());
        QCOMPARE(m_tab->Label_Nothing->text(), QStringLiteral("По данному запросу ничего не найдено!"));
        QVERIFY(!m_tab->Grid_TL->isEnabled());
        QVERIFY(!m_tab->Find_edit->isEnabled());
        QVERIFY(!m_tab->Grid_TL->popupEnabled());
        QVERIFY(m_state->EmptyResultRefocus);
        QVERIFY(!m_state->FirmFilterActive);
        QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (0)"));
        QVERIFY(m_tab->Search_Button->hasFocus());

        QTest::keyClick(m_tab->Search_Button, Qt::Key_Escape);
        QVERIFY(m_tab->Label_Nothing->isHidden());
        QVERIFY(m_tab->Grid_TL->isEnabled());
        QVERIFY(m_tab->Grid_TL->popupEnabled());
        QVERIFY(m_tab->Find_edit->hasFocus());
        QVERIFY(!m_state->EmptyResultRefocus);
        QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (4)"));
    }

    void wildcardsAndQuotesAreSearchedAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::newRow("a quote") << "Д'А" << 1;
        QTest::newRow("percent is a wildcard") << "А%Т" << 3; // АПТЕКА, АРТАНЬЯН, АВТО
        QTest::newRow("underscore is one letter") << "Б_НК" << 1;
        QTest::newRow("inner blank kept") << "О 5" << 1;
    }
    void wildcardsAndQuotesAreSearchedAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        typeText(m_tab->Find_edit, text);
        m_tab->Search_Button->click();
        QCOMPARE(m_tab->Query_Main()->rowCount(), rows);
        QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (%1)").arg(rows));
        m_tab->Search_Button->click(); // cancels
        QCOMPARE(m_tab->Query_Main()->rowCount(), 4);
    }

    void heldKeyReadsOncePerPeriod()
    {
        // Selection changes while the read timer runs do not restart its count.
        QTRY_VERIFY(!m_state->FirmReadTimer.isActive() || m_state->FirmReadTimer.remainingTime() >= 0);
        m_state->FirmReadTimer.stop();
        QSignalSpy reads(&m_state->FirmReadTimer, &QTimer::timeout);
        m_tab->Grid_TL->setFocus();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 6; ++i) {
            m_tab->Grid_TL->selectRow(i % 4);
            QTest::qWait(30);
        }
        // Six changes over ~180 ms: the first started the timer, the later ones left it alone, so it has
        // fired once at about 100 ms rather than 100 ms after the last change.
        QVERIFY(reads.count() >= 1);
        QVERIFY(clock.elapsed() >= 150);
    }
};

QTEST_MAIN(TestFirmsTab)
#include "tst_firmstab.moc"
