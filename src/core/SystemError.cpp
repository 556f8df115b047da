#include "core/SystemError.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace tl {
namespace {

// The reasons a file of ours can fail for that Qt gives only in English; the words follow the Russian
// messages of the C library.
const char* russianText(int error)
{
    switch (error) {
    case EROFS: return "Файловая система доступна только для чтения";
    case EISDIR: return "Это каталог";
    case ENOTDIR: return "Это не каталог";
    case EEXIST: return "Файл существует";
    case EIO: return "Ошибка ввода/вывода";
    case EDQUOT: return "Превышена дисковая квота";
    case EFBIG: return "Файл слишком велик";
    case ENAMETOOLONG: return "Слишком длинное имя файла";
    case ELOOP: return "Слишком много уровней символьных ссылок";
    case EXDEV: return "Недопустимая ссылка между устройствами";
    case EBUSY: return "Устройство или ресурс занято";
    case ETXTBSY: return "Текстовый файл занят";
    case EPERM: return "Операция не позволена";
    case ENOMEM: return "Невозможно выделить память";
    }
    return nullptr;
}

// Whether Qt's own texts are translated: Qt translates "Permission denied" (with three other common
// errors) through the QIODevice context, and only the Russian translation is ever installed.
bool qtTextsTranslated()
{
    static const char* const probe = "Permission denied";
    return QCoreApplication::translate("QIODevice", probe) != QLatin1String(probe);
}

} // namespace

QString systemErrorText(int error)
{
    if (qtTextsTranslated()) {
        if (const char* text = russianText(error))
            return QString::fromUtf8(text);
    }
    // Qt's text, translated for the common errors (no such file, permission, disk full, open files).
    return qt_error_string(error);
}

} // namespace tl
