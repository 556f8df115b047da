// The lists and search fields read on light and dark desktops: pictures of a list taken on the default
// palette and on a dark one, with each row's text measured against its background, and the colour
// arithmetic that keeps the program's fixed colours readable.
#include "Controls.h"
#include "core/Edition.h"
#include "directory/ListRowsModel.h"
#include "ui/dialogs/AboutBox.h"
#include "ui/dialogs/ReportWindow.h"
#include "ui/Contrast.h"
#include "ui/widgets/ReadableRows.h"
#include "ui/widgets/ResultGrid.h"
#include "ui/widgets/SearchBar.h"
#include "ui/widgets/StatusPanel.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTest>

using namespace tl;
using namespace tl::ui;

namespace {

// A dark desktop as qt6ct's "darker" scheme gives it to Fusion: light text on dark grey.
QPalette darkPalette()
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, QRgb rgb) { p.setColor(role, QColor(rgb)); };
    set(QPalette::WindowText, 0xffffff);
    set(QPalette::Button, 0x424245);
    set(QPalette::Light, 0x979797);
    set(QPalette::Midlight, 0x5e5c5b);
    set(QPalette::Dark, 0x302f2e);
    set(QPalette::Mid, 0x4a4947);
    set(QPalette::Text, 0xffffff);
    set(QPalette::BrightText, 0xffffff);
    set(QPalette::ButtonText, 0xffffff);
    set(QPalette::Base, 0x3d3d3d);
    set(QPalette::Window, 0x222020);
    set(QPalette::Shadow, 0xe7e4e0);
    set(QPalette::Highlight, 0x12608a);
    set(QPalette::HighlightedText, 0xf9f9f9);
    set(QPalette::Link, 0x0986d3);
    set(QPalette::LinkVisited, 0xa70b06);
    set(QPalette::AlternateBase, 0x5c5b5a);
    return p;
}

// The background of an area is its commonest colour; its text, the colour that stands out most from it.
struct Measured {
    QColor background;
    double contrast = 1;
};
Measured measure(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    Measured m;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            m.background = QColor(it.key());
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        m.contrast = std::max(m.contrast, contrastRatio(QColor(it.key()), m.background));
    return m;
}

} // namespace

class TestPalettes : public QObject {
    Q_OBJECT
    QPalette m_light;

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        m_light = QApplication::style()->standardPalette();
    }
    void cleanup() { QApplication::setPalette(m_light); }

    // Each kind of row on each palette: the text reaches AA on the row as drawn. On the light palette the
    // rows keep the list's white and cream.
    void gridTextIsReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("row");
        QTest::addColumn<QColor>("background"); // the row's colour where it is fixed; invalid: any
        // Rows: 0 "АЛЬФА" white, 1 "БЕТА" cream, 2 "ГАММА" marked (closed firm), 3 "ДЕЛЬТА" selected.
        const QColor any;
        QTest::newRow("light, white row") << false << 0 << QColor(Qt::white);
        QTest::newRow("light, cream row") << false << 1 << QColor(250, 247, 228);
        QTest::newRow("light, closed firm") << false << 2 << QColor(Qt::white);
        QTest::newRow("light, selected row") << false << 3 << any;
        QTest::newRow("dark, white row") << true << 0 << any;
        QTest::newRow("dark, cream row") << true << 1 << any;
        QTest::newRow("dark, closed firm") << true << 2 << any;
        QTest::newRow("dark, selected row") << true << 3 << any;
    }
    void gridTextIsReadable()
    {
        QFETCH(bool, dark);
        QFETCH(int, row);
        QFETCH(QColor, background);
        QApplication::setPalette(dark ? darkPalette() : m_light);

        ListRowsModel model(QStringLiteral("Фирмы"), false);
        model.setRows({{1, QStringLiteral("АЛЬФА")}, {2, QStringLiteral("БЕТА")}, {3, QStringLiteral("ГАММА")},
                       {4, QStringLiteral("ДЕЛЬТА")}},
                      {3});
        QWidget window;
        const ListCell cell = listCell(&window, QStringLiteral("Grid_TL"), &model, QStringLiteral("Label_Nothing"),
                                       QStringLiteral("Ничего не найдено"), false);
        cell.grid->setColumnHidden(1, true);
        // Letters with stems several pixels wide, so that the text's own colour shows in whole pixels, not
        // only blended into its row by antialiasing.
        QFont font = cell.grid->font();
        font.setPointSize(20);
        font.setBold(true);
        cell.grid->setFont(font);
        cell.grid->verticalHeader()->setDefaultSectionSize(40);
        cell.host->resize(300, 200);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        cell.grid->selectRow(3);

        const QImage picture = cell.grid->viewport()->grab().toImage();
        const double ratio = picture.devicePixelRatio();
        const QRect cellRect = cell.grid->visualRect(model.index(row, 0)).adjusted(2, 2, -2, -2);
        const Measured m = measure(picture, QRect(cellRect.topLeft() * ratio, cellRect.size() * ratio));
        QVERIFY2(m.contrast >= kTextContrast,
                 qPrintable(QStringLiteral("%1 on %2").arg(m.contrast).arg(m.background.name())));
        if (background.isValid())
            QCOMPARE(m.background, background);
        if (dark)
            QVERIFY(m.background.lightness() < 128);
    }

    // What is typed into a search field reads on both palettes.
    void searchFieldShowsWhatIsTyped_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void searchFieldShowsWhatIsTyped()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : m_light);
        QWidget window;
        SearchBar bar(QStringLiteral("Название"),
                      {QStringLiteral("Panel"), QStringLiteral("Caption"), QStringLiteral("Edit_Name"),
                       QStringLiteral("Clear"), QStringLiteral("Button")},
                      &window);
        bar.edit->setText(QStringLiteral("ШШШШШ"));
        QFont font = bar.edit->font();
        font.setPointSize(20);
        font.setBold(true);
        bar.edit->setFont(font);
        bar.edit->setMinimumWidth(320);
        bar.edit->setCursorPosition(0);
        window.resize(400, 80);
        bar.resize(400, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage picture = bar.edit->grab().toImage();
        const double ratio = picture.devicePixelRatio();
        // Right of the text cursor, put at the start: the cursor's own line would stand out on any field.
        const QRect inside = bar.edit->rect().adjusted(12, 4, -4, -4);
        const Measured m = measure(picture, QRect(inside.topLeft() * ratio, inside.size() * ratio));
        QVERIFY2(m.contrast >= kTextContrast, qPrintable(QString::number(m.contrast)));
    }

    // Windows that paint a light face of their own keep their text dark on a dark desktop, and the about
    // box's credits reach AA on their white panel.
    void lightFacesKeepTheirTextReadable_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("label");
        QTest::newRow("the about box's lines") << QStringLiteral("about") << QStringLiteral("Publisher_Label");
        QTest::newRow("the about box's credits") << QStringLiteral("about") << QStringLiteral("Credits_Panel");
        QTest::newRow("the report window's notice") << QStringLiteral("report") << QStringLiteral("Blinking_Label");
        QTest::newRow("a list's status panel") << QStringLiteral("status") << QStringLiteral("Status_Label");
    }
    void lightFacesKeepTheirTextReadable()
    {
        QFETCH(QString, window);
        QFETCH(QString, label);
        QApplication::setPalette(darkPalette());
        EditionSettings edition = EditionSettings::defaults();
        edition.creditLines = QStringList(12, QStringLiteral("ШШШШШШШШШШШШШШШШШШШШ"));
        std::unique_ptr<QWidget> dialog;
        ListRowsModel model(QStringLiteral("Фирмы"), false);
        model.setRows({{1, QStringLiteral("АЛЬФА")}});
        if (window == QLatin1String("about")) {
            dialog = std::make_unique<TAboutBox>(edition, nullptr);
        } else if (window == QLatin1String("report")) {
            dialog = std::make_unique<TShowReport_Form>(nullptr);
        } else {
            dialog = std::make_unique<QWidget>();
            dialog->resize(400, 300);
            const ListCell cell = listCell(dialog.get(), QStringLiteral("Grid_TL"), &model,
                                           QStringLiteral("Label_Nothing"), QStringLiteral("Ничего"), false);
            cell.host->resize(400, 300);
            auto* panel = new StatusPanel(cell.grid, QStringLiteral("Status_Panel"), QStringLiteral("Status_Label"),
                                          300, 0, QStringLiteral("ЗАКЛАДКА ДОБАВЛЕНА"), Picture::NameOk);
            panel->showMessage();
        }
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // The credits rise into the panel.
        if (auto* about = qobject_cast<TAboutBox*>(dialog.get()))
            for (int tick = 0; tick < 120; ++tick)
                about->Timer_Credits();
        const QWidget* shown = test::control<QWidget>(dialog.get(), label.toLatin1().constData());
        const QImage picture = dialog->grab().toImage();
        const double ratio = picture.devicePixelRatio();
        const QRect area = QRect(shown->mapTo(dialog.get(), QPoint()), shown->size());
        const Measured m = measure(picture, QRect(area.topLeft() * ratio, area.size() * ratio));
        QVERIFY2(m.contrast >= kTextContrast, qPrintable(QString::number(m.contrast)));
    }

    // A colour that reaches the ratio stays; one that does not moves by lightness to the nearest that
    // does, darker on light backgrounds and lighter on dark ones.
    void colourReachesTheRatio_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("against");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("kept");
        QTest::newRow("black on white stays") << QColor(Qt::black) << QColor(Qt::white) << 4.5 << true;
        QTest::newRow("the selection's blue under white text darkens")
            << QColor(0x308cc6) << QColor(Qt::white) << 4.5 << false;
        QTest::newRow("the credits' gold on white darkens") << QColor(0xc68f00) << QColor(Qt::white) << 4.5 << false;
        QTest::newRow("a link's dark blue on dark grey lightens")
            << QColor(0, 70, 160) << QColor(0x3d3d3d) << 4.5 << false;
        QTest::newRow("white on white turns dark") << QColor(Qt::white) << QColor(Qt::white) << 4.5 << false;
        QTest::newRow("a yellow frame on a grey window, for a frame")
            << QColor(254, 235, 65) << QColor(0xefefef) << 3.0 << false;
        QTest::newRow("mid grey on mid grey reaches by black or white")
            << QColor(118, 118, 118) << QColor(118, 118, 118) << 4.5 << false;
    }
    void colourReachesTheRatio()
    {
        QFETCH(QColor, colour);
        QFETCH(QColor, against);
        QFETCH(double, ratio);
        QFETCH(bool, kept);
        const QColor got = withContrast(colour, against, ratio);
        QVERIFY2(contrastRatio(got, against) >= ratio, qPrintable(got.name()));
        if (kept) {
            QCOMPARE(got, colour);
            return;
        }
        // The nearest: a step of lightness back towards the colour no longer reaches.
        const bool darker = got.lightnessF() < colour.lightnessF();
        QColor back = got.toHsl();
        const float step = 2.0f / 255;
        back = QColor::fromHslF(std::max(0.0f, colour.toHsl().hslHueF()), colour.toHsl().hslSaturationF(),
                                std::clamp(back.lightnessF() + (darker ? step : -step), 0.0f, 1.0f));
        QVERIFY2(contrastRatio(back, against) < ratio, qPrintable(got.name() + QLatin1Char(' ') + back.name()));
        // Hue kept where the colour has one.
        if (colour.toHsl().hslSaturationF() > 0.1 && got.lightnessF() > 0.05 && got.lightnessF() < 0.95)
            QVERIFY(std::abs(got.toHsl().hslHueF() - colour.toHsl().hslHueF()) < 0.02);
    }

    // The ratio itself, at the guidelines' own reference points.
    void contrastRatioOfKnownPairs()
    {
        QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(qRound(contrastRatio(QColor(0x777777), Qt::white) * 100), 448);
        QCOMPARE(qRound(contrastRatio(QColor(0x308cc6), Qt::white) * 100), 369);
        QCOMPARE(contrastRatio(QColor(0x123456), QColor(0x123456)), 1.0);
    }

    // The selection of a palette whose highlight is too light under its text is darkened; that of the
    // dark palette, which reaches, is kept.
    void selectionReachesAA()
    {
        const QPalette light = ReadableRowsDelegate::readableSelection(m_light);
        QVERIFY(contrastRatio(light.color(QPalette::Highlight), light.color(QPalette::HighlightedText)) >=
                kTextContrast);
        QVERIFY(light.color(QPalette::Highlight) != m_light.color(QPalette::Highlight));
        const QPalette dark = darkPalette();
        QCOMPARE(ReadableRowsDelegate::readableSelection(dark).color(QPalette::Highlight),
                 dark.color(QPalette::Highlight));
    }
};

QTEST_MAIN(TestPalettes)
#include "tst_palettes.moc"
