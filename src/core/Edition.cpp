/*
 * Builds the edition's settings in two layers: texts compiled into the program, then whatever
 * Edition.ini in the program folder puts in their place. load() starts from defaults() and
 * overwrites field by field, so a file with a single valid key changes a single field. The scheme
 * must pass a check before it replaces its default, and the public key has no compiled-in value.
 */
#include "core/Edition.h"

#include "core/ProgramFolder.h"

#include <QFileInfo>
#include <QSettings>

namespace tl {

// Sets no updatePublicKey, so that field stays an empty string unless load() reads one.
EditionSettings EditionSettings::defaults()
{
    EditionSettings e;
    e.publisherHost = QStringLiteral("www.telmaris.ru");
    e.publisherScheme = QStringLiteral("https");
    e.publisherSite = QStringLiteral("www.telmaris.ru");
    e.contactLines = {
        QStringLiteral("Издательство \"Телмарис\""),
        QStringLiteral("Телефон: (4232) 40-00-00"),
        QStringLiteral("Сайт: www.telmaris.ru"),
        QStringLiteral("E-mail: info@telmaris.ru"),
    };
    e.reportTagline = QStringLiteral("Деловой справочник города");
    e.errorFooterLines = {
        QStringLiteral("Разработчик: \"Телмарис\""),
        QStringLiteral("Телефон: (4232) 40-00-00"),
        QStringLiteral("Сайт: www.telmaris.ru"),
        QStringLiteral("E-mail: support@telmaris.ru"),
    };
    e.aboutPublisher = QStringLiteral("Издатель: издательство \"Телмарис\"");
    e.aboutMapCredit = QStringLiteral("Картография: отдел картографии \"Телмарис\"");
    e.aboutProgrammer = QStringLiteral("Программирование: отдел разработки \"Телмарис\"");
    e.aboutPhone = QStringLiteral("Телефон: (4232) 40-00-00");
    e.aboutEmail = QStringLiteral("info@telmaris.ru");
    e.aboutSite = QStringLiteral("www.telmaris.ru");
    e.creditLines = {
        QStringLiteral("Над справочником работали:"),
        QString(),
        QStringLiteral("Руководитель проекта"),
        QStringLiteral("И. Сомов"),
        QString(),
        QStringLiteral("Сбор и проверка сведений"),
        QStringLiteral("Н. Ветрова, О. Лунина,"),
        QStringLiteral("Т. Гладких, П. Орлов"),
        QString(),
        QStringLiteral("Картография"),
        QStringLiteral("А. Полевой, В. Кречет"),
        QString(),
        QStringLiteral("Программирование"),
        QStringLiteral("Д. Ростов, Е. Малыш"),
        QString(),
        QStringLiteral("Дизайн и реклама"),
        QStringLiteral("С. Белая"),
        QString(),
        QStringLiteral("Спасибо, что выбрали наш справочник!"),
    };
    return e;
}

EditionSettings EditionSettings::load(const ProgramFolder& folder)
{
    EditionSettings e = defaults();
    const QString path = folder.file(QStringLiteral("Edition.ini"));
    if (!QFileInfo::exists(path))
        return e;
    QSettings ini(path, QSettings::IniFormat);
    // The keys below are looked up relative to this group, so the same key outside [Edition] has
    // no effect.
    ini.beginGroup(QStringLiteral("Edition"));
    // Asking contains() first tells a missing key, which keeps the default, from a key with an
    // empty value, which blanks the field. A text with a comma needs double quotes in the file:
    // QSettings splits an unquoted one into a list, and toString() of a list with several items is
    // empty.
    const auto text = [&](const QString& key, QString& value) {
        if (ini.contains(key))
            value = ini.value(key).toString();
    };
    // A list replaces the default as a whole and is not merged with it: two values for
    // contactLines leave two lines, not four.
    const auto lines = [&](const QString& key, QStringList& value) {
        if (ini.contains(key))
            value = ini.value(key).toStringList();
    };
    text(QStringLiteral("publisherHost"), e.publisherHost);
    text(QStringLiteral("publisherSite"), e.publisherSite);
    // Only the two web schemes; anything else keeps https.
    if (const QString scheme = ini.value(QStringLiteral("publisherScheme")).toString().trimmed().toLower();
        scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        e.publisherScheme = scheme;
    lines(QStringLiteral("contactLines"), e.contactLines);
    text(QStringLiteral("reportTagline"), e.reportTagline);
    lines(QStringLiteral("errorFooterLines"), e.errorFooterLines);
    text(QStringLiteral("aboutPublisher"), e.aboutPublisher);
    text(QStringLiteral("aboutMapCredit"), e.aboutMapCredit);
    text(QStringLiteral("aboutProgrammer"), e.aboutProgrammer);
    text(QStringLiteral("aboutPhone"), e.aboutPhone);
    text(QStringLiteral("aboutEmail"), e.aboutEmail);
    text(QStringLiteral("aboutSite"), e.aboutSite);
    lines(QStringLiteral("creditLines"), e.creditLines);
    // A missing key reads as an empty string, the same as the default, so no contains() test is
    // needed.
    e.updatePublicKey = ini.value(QStringLiteral("updatePublicKey")).toString().trimmed();
    return e;
}

} // namespace tl
