// Word lists of the invented city: rubrics with the words firms of each take in their names, name parts,
// notes, streets, cities and the texts of the pages. Written in UTF-8 here; the generator stores them as
// Windows-1251.
#pragma once

#include <span>

namespace tl::demo::words {

// How firms of a rubric are named, beside the company form (ООО "БРЕНД") that every rubric allows.
enum Style : unsigned {
    Quoted = 1,   // АПТЕКА "ЛОТОС"
    Numbered = 2, // АПТЕКА №12
    Bare = 4,     // АПТЕКА (many firms share such a name)
    Person = 8,   // НОТАРИУС ИВАНОВА Е.В.
    Plain = 16,   // ТОРГОВЫЙ ДОМ СЕВЕР
    Few = 32,     // not a naming style: a city has only a handful of such firms (theatres, courts)
};

struct Rubric {
    const char* name;   // as the rubric list shows it
    const char* titles; // upper-case words for firm names, separated by '|'; empty: company names only
    unsigned styles;
};

struct RubricGroup {
    const char* name;
    std::span<const Rubric> rubrics;
};

struct Ownership {
    const char* abbreviation; // as PRIVATE.NAME and as the start of a firm name
    const char* fullName;     // the start of FIRM_FULL_NAME
};

// A street adjective in the three genders the street kinds need (улица, проспект, шоссе).
struct StreetAdjective {
    const char* feminine;
    const char* masculine;
    const char* neuter;
};

using List = std::span<const char* const>;

std::span<const RubricGroup> rubricGroups();
std::span<const Ownership> ownerships(); // the order gives PRIVATE ids 1, 2, ...

List brandStarts(); // joined with brandEnds: ДАЛЬ + ТРАНС
List brandEnds();
List brandWords();      // whole brands: ЛАГУНА, 1000 МЕЛОЧЕЙ
List brandAdjectives(); // masculine, with brandNouns: ЗОЛОТОЙ КЛЮЧ
List brandNouns();
List plainBrands(); // ТОРГОВЫЙ ДОМ + СЕВЕР
List latinStarts(); // ALFA + TRADE
List latinEnds();
List surnames(); // masculine; the feminine form adds А where Russian does
List initials();

List firmNotes();
List phoneNotes();
List addressNotes();

std::span<const StreetAdjective> streetAdjectives();
List streetPeople(); // genitive: ул. Пушкина

List cities(); // the first is the directory's own city
List mailDomains();

List pageServices();
List priceItems();
List referenceGroups();  // "Heading|entry|entry..." of the reference services page; "entry=phone" fixes the
                         // phone
List governmentGroups(); // the same for the government bodies page

} // namespace tl::demo::words
