// The real program under a virtual display: it starts on a demo city, every main tab is shown, a name
// search runs, the card's map opens, the about box opens and closes, and closing the window writes its
// position. Each step leaves a screenshot in the build folder (e2e-window/).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>

namespace {

const QString kShots = QStringLiteral(TELMARIS_E2E_SHOTS);

struct XWindow {
    Window id = 0;
    QRect geometry; // in root coordinates
};

QString windowName(Display* display, Window w)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    QString name;
    if (XGetWindowProperty(display, w, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data) {
        name = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
        XFree(data);
    }
    return name;
}

// The first mapped top-level window with that title.
std::optional<XWindow> findWindow(Display* display, const QString& title)
{
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<XWindow> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable)
            continue;
        if (windowName(display, children[i]) == title)
            found = XWindow{children[i], QRect(a.x, a.y, a.width, a.height)};
    }
    if (children)
        XFree(children);
    return found;
}

std::optional<XWindow> waitForWindow(Display* display, const QString& title, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        XSync(display, False);
        if (auto w = findWindow(display, title))
            return w;
        QThread::msleep(100);
    }
    return std::nullopt;
}

bool waitForWindowGone(Display* display, const QString& title, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        XSync(display, False);
        if (!findWindow(display, title))
            return true;
        QThread::msleep(100);
    }
    return false;
}

// The screen, or one window: a window opened over another (a dialog, a menu) is read from itself, since
// Xvfb's screen shows it black.
QImage screenshot(Display* display, Window window = 0)
{
    const Window source = window ? window : DefaultRootWindow(display);
    XWindowAttributes a;
    XGetWindowAttributes(display, source, &a);
    XImage* x = XGetImage(display, source, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!x)
        return {};
    QImage image(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
        for (int col = 0; col < a.width; ++col)
            image.setPixel(col, y, static_cast<QRgb>(XGetPixel(x, col, y)) | 0xff000000u);
    XDestroyImage(x);
    return image;
}

// What closing the window with its title bar's button sends: WM_DELETE_WINDOW.
void askToClose(Display* display, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &e);
    XFlush(display);
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    QString m_city;
    QProcess m_xvfb;
    QString m_display;
    Display* m_x = nullptr;
    QProcessEnvironment m_env;
    int m_shot = 0;

    bool xdotool(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral("xdotool"), args);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }
    void click(const XWindow& w, int x, int y)
    {
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(w.geometry.x() + x),
                         QString::number(w.geometry.y() + y), QStringLiteral("click"), QStringLiteral("1")}));
        QThread::msleep(600);
    }
    QImage shot(const QString& name, Window window = 0)
    {
        XSync(m_x, False);
        const QImage image = screenshot(m_x, window);
        image.save(QStringLiteral("%1/%2-%3.png").arg(kShots).arg(++m_shot, 2, 10, QLatin1Char('0')).arg(name));
        return image;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs Xvfb and xdotool");
        QDir(kShots).removeRecursively();
        QVERIFY(QDir().mkpath(kShots));
        m_city = kShots + QStringLiteral("/city");
        QCOMPARE(QProcess::execute(QStringLiteral(TELMARIS_DEMO_CITY),
                                   {QStringLiteral("--out"), m_city, QStringLiteral("--firms"), QStringLiteral("300")}),
                 0);

        // Xvfb picks a free display itself and writes its number, so parallel runs never share one.
        m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(m_xvfb.waitForStarted());
        QElapsedTimer t;
        t.start();
        QByteArray number;
        // A busy machine may keep Xvfb from answering within one wait: keep waiting up to the whole limit.
        while (!number.endsWith('\n') && t.elapsed() < 10000 && m_xvfb.state() == QProcess::Running) {
            m_xvfb.waitForReadyRead(200);
            number += m_xvfb.readAllStandardOutput();
        }
        QVERIFY2(!number.trimmed().isEmpty(), "Xvfb named no display");
        m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        m_x = XOpenDisplay(m_display.toLatin1().constData());
        QVERIFY(m_x);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), m_display);
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // The program's start-up log and any user data go to a folder of the test.
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    }

    void cleanupTestCase()
    {
        if (m_x)
            XCloseDisplay(m_x);
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            m_xvfb.waitForFinished(5000);
        }
    }

    void walkThroughTheWindowAndClose()
    {
        QProcess program;
        program.setProcessEnvironment(m_env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(TELMARIS_PROGRAM), {QStringLiteral("--folder"), m_city});
        QVERIFY(program.waitForStarted());
        const auto main = waitForWindow(m_x, QStringLiteral("Телмарис 2009"));
        QVERIFY2(main, "the main window did not appear");
        QCOMPARE(main->geometry.size(), QSize(892, 613));
        QThread::msleep(1500); // the first card and banner
        QImage previous = shot(QStringLiteral("firms"));

        // The main tabs along the bar (their places at the initial window size and the program's fonts),
        // then back to the firms.
        const struct {
            const char* name;
            int x;
        } tabs[] = {{"rubrics", 330}, {"services", 520}, {"government", 690}, {"bookmarks", 835}, {"firms-again", 110}};
        for (const auto& tab : tabs) {
            click(*main, tab.x, 76);
            const QImage now = shot(QLatin1String(tab.name));
            QVERIFY2(now != previous, tab.name);
            previous = now;
        }

        // A name search: the field, a piece of a name, Enter.
        click(*main, 256, 106);
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("LINE")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QThread::msleep(800);
        QImage now = shot(QStringLiteral("search"));
        QVERIFY(now != previous);
        previous = now;

        // The card's map.
        click(*main, 649, 104);
        QThread::msleep(1000);
        now = shot(QStringLiteral("map"));
        QVERIFY(now != previous);

        // The about box opens over the window and Esc closes it.
        click(*main, 856, 33);
        const auto about = waitForWindow(m_x, QStringLiteral("О программе"), 5000);
        QVERIFY2(about, "the about box did not open");
        QCOMPARE(about->geometry.size(), QSize(397, 322));
        QVERIFY(main->geometry.contains(about->geometry.center(), true));
        QThread::msleep(1000); // the credits rise meanwhile
        QVERIFY(!shot(QStringLiteral("about"), about->id).isNull());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(waitForWindowGone(m_x, QStringLiteral("О программе")));

        // Closing writes the window state into the program folder.
        askToClose(m_x, main->id);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        shot(QStringLiteral("closed"));
        const QString ini = m_city + QStringLiteral("/telmaris.ini");
        QVERIFY(QFile::exists(ini));
        QSettings state(ini, QSettings::IniFormat);
        state.beginGroup(QStringLiteral("Form_MainFormState"));
        QCOMPARE(state.value(QStringLiteral("Saved")).toInt(), 1);
        QCOMPARE(state.value(QStringLiteral("Maximized")).toInt(), 0);
        QCOMPARE(state.value(QStringLiteral("Right")).toInt() - state.value(QStringLiteral("Left")).toInt(), 892);
        QCOMPARE(state.value(QStringLiteral("Bottom")).toInt() - state.value(QStringLiteral("Top")).toInt(), 613);
        QCOMPARE(state.value(QStringLiteral("Left")).toInt(), main->geometry.x());
        QCOMPARE(state.value(QStringLiteral("Top")).toInt(), main->geometry.y());
    }
};

QTEST_GUILESS_MAIN(TestWindow)
#include "tst_window.moc"
