/*
 * Resolves relative names to full paths below one folder, tolerating differences in letter case,
 * and decides whether a path belongs to /usr. Both resolvers split names and list folders through
 * the same two helpers and walk down one component at a time. ProgramFolder asks the file system
 * at every call, while FolderLookup answers from listings it reads on first need and then keeps.
 * Those listings are never read again, so they stay true only while the caller reports what it
 * creates.
 */
#include "core/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace tl {

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QStringList componentsOf(const QString& relative)
{
    // Skipping empty parts drops leading and doubled separators: "\Banners\\1.jpg" gives "Banners"
    // and "1.jpg".
    return QString(relative)
        .replace(QLatin1Char('\\'), QLatin1Char('/'))
        .split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

bool isPackageTreePath(const QString& resolvedPath)
{
    const QString path = QDir::cleanPath(resolvedPath);
    // The slash in the prefix keeps a sibling such as "/usrdata" from counting as part of /usr.
    return path == QLatin1String("/usr") || path.startsWith(QLatin1String("/usr/"));
}

bool inPackageTree(const QString& path)
{
    // Resolved, so that a link into /usr (or --folder naming one) counts as what it points at.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    QString resolved;
    // canonicalFilePath() is empty for a path that does not exist, so components move from
    // existing to rest until a folder resolves. With only /opt/tl present, /opt/tl/new/a.dat
    // leaves "/new/a.dat" in rest.
    for (;;) {
        resolved = QFileInfo(existing).canonicalFilePath();
        if (!resolved.isEmpty())
            break;
        const qsizetype cut = existing.lastIndexOf(QLatin1Char('/'));
        if (cut <= 0) {
            resolved = existing;
            break;
        }
        rest.prepend(existing.mid(cut));
        existing.truncate(cut);
    }
    // A link that resolves to "/" would give a doubled slash here, which cleanPath folds.
    resolved = QDir::cleanPath(resolved + rest);
    if (isPackageTreePath(resolved))
        return true;
    // Where /usr is itself a link, the resolved path names its target.
    static const QString usr = QFileInfo(QStringLiteral("/usr")).canonicalFilePath();
    return !usr.isEmpty() && usr != QLatin1String("/usr") &&
           (resolved == usr || resolved.startsWith(usr + QLatin1Char('/')));
}

ProgramFolder::ProgramFolder(const QString& dir)
{
    m_path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    // cleanPath strips a trailing separator except from the root "/", which must not get a second
    // one.
    if (!m_path.endsWith(QLatin1Char('/')))
        m_path += QLatin1Char('/');
}

ProgramFolder ProgramFolder::fromArguments(QStringList& arguments, const QString& fallbackDir)
{
    // The first complete option wins and any later one stays in arguments, as does a final
    // "--folder" with no value after it.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--folder") && i + 1 < arguments.size()) {
            // Copied before the removal, which shifts the list that a refers into.
            const QString dir = arguments[i + 1];
            arguments.remove(i, 2);
            return ProgramFolder(dir);
        }
        if (a.startsWith(QLatin1String("--folder="))) {
            const QString dir = a.mid(9);
            arguments.remove(i);
            return ProgramFolder(dir);
        }
    }
    return ProgramFolder(fallbackDir);
}

QString ProgramFolder::file(const QString& relative) const
{
    QString resolved = m_path;
    const QStringList parts = componentsOf(relative);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = resolved + part;
        // An exact spelling wins over any entry that differs only in case.
        if (!QFileInfo::exists(next)) {
            // Installations made on systems that ignore case spell names freely ("User.Dat").
            for (const QString& entry : entriesOf(resolved)) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    next = resolved + entry;
                    break;
                }
            }
        }
        // The next component is looked up under the name found on disk. Below a component that
        // matched nothing the listings are empty, so the rest stays as spelt.
        resolved = next;
        if (i + 1 < parts.size())
            resolved += QLatin1Char('/');
    }
    return resolved;
}

bool ProgramFolder::exists(const QString& relative) const { return QFileInfo::exists(file(relative)); }

FolderLookup::FolderLookup(const ProgramFolder& folder) : m_root(folder.path()) {}

void FolderLookup::insert(Listing& listing, const QString& name)
{
    listing.names.insert(name);
    // The first entry of the listing with a folded name wins, as in ProgramFolder::file.
    const QString folded = name.toCaseFolded();
    if (!listing.byFolded.contains(folded))
        listing.byFolded.insert(folded, name);
}

FolderLookup::Listing& FolderLookup::listing(const QString& folder)
{
    // The reference returned is good only until another folder is added to the hash, so callers
    // use it before the next call.
    auto it = m_listings.find(folder);
    if (it == m_listings.end()) {
        Listing fresh;
        for (const QString& entry : entriesOf(folder))
            insert(fresh, entry);
        it = m_listings.insert(folder, std::move(fresh));
    }
    return *it;
}

QString FolderLookup::file(const QString& relative)
{
    QString resolved = m_root;
    const QStringList parts = componentsOf(relative);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const Listing& entries = listing(resolved);
        if (entries.names.contains(part)) {
            resolved += part;
        } else {
            const auto match = entries.byFolded.constFind(part.toCaseFolded());
            resolved += match == entries.byFolded.cend() ? part : *match;
        }
        if (i + 1 < parts.size())
            resolved += QLatin1Char('/');
    }
    return resolved;
}

void FolderLookup::added(const QString& path)
{
    if (!path.startsWith(m_root))
        return;
    QString folder = m_root;
    for (const QString& part : componentsOf(path.mid(m_root.size()))) {
        // Inserting a name already listed changes nothing. For "Banners/1.jpg" this adds "Banners"
        // to the root's listing, then "1.jpg" to that of "Banners/", even if that one was kept as
        // empty before the folder existed.
        insert(listing(folder), part);
        folder += part + QLatin1Char('/');
    }
}

} // namespace tl
