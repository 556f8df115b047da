/*
 * Keeps a window's rectangle in one section of an INI file and finds a place for it on the
 * monitors present now. The reader and the writer share one line splitter and one test for section
 * headers, so they agree on where a section starts and ends. The placing functions touch no file:
 * placeOnMonitors() picks a monitor and fitInto() bounds the rectangle to its free area.
 */
#include "core/FormState.h"

#include "core/AtomicFile.h"
#include "core/SystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include <cstdlib>

namespace tl {
namespace {

constexpr qlonglong kLimit = 1000000;

// Ignores spaces around the brackets and the name, so " [ Main ] " gives "Main"; name is left
// alone when the line is no header.
bool isSectionLine(const QString& line, QString* name = nullptr)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

// The lines of the file, split at any line end; a missing file is empty.
QStringList fileLines(const QString& path, QString* error = nullptr)
{
    QFile f(path);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text that ends in a line end splits into one empty string too many; kept, it could add a
    // blank line to the file at each save.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString systemMessage(int error)
{
    return systemErrorText(error);
}

} // namespace

FormState readFormState(const QString& iniPath, const QString& section, const FormState& defaults)
{
    FormState s = defaults;
    s.saved = false;
    int left = defaults.normal.left(), top = defaults.normal.top();
    // Left plus width is one more than QRect::right(): a left of 10 and a width of 800 give 810,
    // not 809. The writer stores the same sum, so right - left is the width again.
    int right = defaults.normal.left() + defaults.normal.width();
    int bottom = defaults.normal.top() + defaults.normal.height();
    bool inSection = false;
    for (const QString& line : fileLines(iniPath)) {
        QString name;
        if (isSectionLine(line, &name)) {
            // A section that occurs twice is read in both places, and the later value of a key
            // wins.
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Pixel values past any screen are ignored, so no difference below can overflow.
        bool ok = false;
        const qlonglong parsed = line.mid(eq + 1).trimmed().toLongLong(&ok);
        if (!ok || parsed < -kLimit || parsed > kLimit)
            continue;
        const int value = static_cast<int>(parsed);
        const auto is = [&](const char* k) { return key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0; };
        if (is("Saved"))
            s.saved = value != 0;
        else if (is("Maximized"))
            s.maximized = value != 0;
        else if (is("Left"))
            left = value;
        else if (is("Top"))
            top = value;
        else if (is("Right"))
            right = value;
        else if (is("Bottom"))
            bottom = value;
    }
    // A rectangle turned inside out by a hand-edited file keeps the default size.
    const int width = right > left ? right - left : defaults.normal.width();
    const int height = bottom > top ? bottom - top : defaults.normal.height();
    // An edge stored without its opposite is measured against the default one: with defaults from
    // 0 to 800, Left=100 alone gives a width of 700.
    s.normal = QRect(left, top, width, height);
    return s;
}

QString writeFormState(const QString& iniPath, const QString& section, const FormState& state)
{
    QString error;
    const QStringList old = fileLines(iniPath, &error);
    // Going on with an empty list would replace an unreadable file by our section alone and lose
    // the others.
    if (!error.isEmpty())
        return error;

    const QRect& r = state.normal;
    const QStringList ours = {
        QLatin1Char('[') + section + QLatin1Char(']'),
        QStringLiteral("Saved=%1").arg(state.saved ? 1 : 0),
        QStringLiteral("Maximized=%1").arg(state.maximized ? 1 : 0),
        QStringLiteral("Left=%1").arg(r.left()),
        QStringLiteral("Top=%1").arg(r.top()),
        QStringLiteral("Right=%1").arg(r.left() + r.width()),
        QStringLiteral("Bottom=%1").arg(r.top() + r.height()),
    };
    // Every other section stays as it was; ours takes the place of its first occurrence.
    QStringList lines;
    bool inOurs = false, written = false;
    for (const QString& line : old) {
        QString name;
        if (isSectionLine(line, &name)) {
            // Lines up to the next header belong to the section, so keys not written here vanish
            // from it, and so does a repeat of the section further down.
            inOurs = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inOurs && !written) {
                lines += ours;
                written = true;
            }
        }
        if (!inOurs)
            lines += line;
    }
    if (!written) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines += QString();
        lines += ours;
    }
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();

    // A name of its own beside the target, so two windows closing at once never write into one file.
    if (const int failure = replaceFile(iniPath, bytes, 0644))
        return systemMessage(failure);
    return {};
}

// The size is bounded first, so the moves to the left and top edges cannot push the far edges out
// again. In an area 1920 wide from 0, a frame at 1500 of width 800 has its right edge moved from
// 2299 to 1919, which puts its left at 1120.
QRect fitInto(const QRect& frame, const QRect& area)
{
    QRect r(frame.topLeft(), frame.size().boundedTo(area.size()));
    r.moveRight(std::min(r.right(), area.right()));
    r.moveBottom(std::min(r.bottom(), area.bottom()));
    r.moveLeft(std::max(r.left(), area.left()));
    r.moveTop(std::max(r.top(), area.top()));
    return r;
}

WindowPlace placeOnMonitors(const QRect& saved, const QList<Monitor>& monitors, const QSize& minimum)
{
    // Looks for the point in the whole monitor but returns the free part, so a corner under a
    // panel still counts as on that monitor.
    const auto holding = [&](const QPoint& p) -> const QRect* {
        for (const Monitor& m : monitors) {
            if (m.geometry.contains(p))
                return &m.available;
        }
        return nullptr;
    };
    WindowPlace place;
    const QRect* monitor = holding(saved.topLeft());
    place.frameAtCorner = monitor == nullptr;
    place.rect = place.frameAtCorner ? QRect(QPoint(0, 0), saved.size()) : saved;
    if (!monitor)
        monitor = holding(QPoint(0, 0));
    if (!monitor && !monitors.isEmpty())
        monitor = &monitors.front().available;
    if (monitor) {
        const QRect fitted = fitInto(place.rect, *monitor);
        // The corner stays where it was saved unless the window had to shrink or move to fit.
        place.rect = place.frameAtCorner ? QRect(place.rect.topLeft(), fitted.size()) : fitted;
    }
    // Comes last so that the minimum holds even where it exceeds the monitor. The default QSize()
    // is -1 by -1 and enlarges nothing.
    place.rect.setSize(place.rect.size().expandedTo(minimum));
    return place;
}

} // namespace tl
