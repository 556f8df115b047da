// Windows-1251 byte strings for the demo city: the generator builds every stored text as bytes, so
// nothing but Windows-1251 can reach the database.
#pragma once

#include "Words.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace tl::demo {

using Bytes = std::string;

// From the UTF-8 of the word lists.
Bytes cp(const char* utf8);
Bytes cp(const QString& text);
std::vector<Bytes> cp(words::List list);
// "А|Б|В" -> {"А", "Б", "В"}.
std::vector<Bytes> cpSplit(const char* utf8, char separator);
QString text(std::string_view bytes);

void appendNumber(Bytes& out, long long value, size_t width = 0);
Bytes number(long long value);

// "АПТЕКА "ЛОТОС"" -> "Аптека "Лотос"": the first letter and the first letter after a quote stay capital.
Bytes sentenceCase(std::string_view s);
// "ИВАНОВА Е.В." -> "Иванова Е.В.": the surname in sentence case, the initials as they are.
Bytes personCase(std::string_view s);
// Latin letters for e-mail and site names: "ДАЛЬ-ТРАНС №2" -> "dal-trans-2", at most limit characters.
Bytes translit(std::string_view s, size_t limit = 20);

} // namespace tl::demo
