/*
 * Makes up firm names by joining random picks from word lists that the constructor converts once.
 * firm() chooses between a Latin name, an entrepreneur, a company and a rubric title in an allowed
 * style, and takes the brand or person from the smaller methods. The name, full name and slug of a
 * result come mostly from the same picks, so they agree. The random methods share one generator,
 * so adding, removing or reordering a draw changes the names that follow. fixed() draws nothing.
 */
#include "FirmNames.h"

#include "Words.h"

namespace tl::demo {

namespace {

// PRIVATE ids of the forms named below, by their place in words::ownerships().
enum Ownership : int { None = 0, Ooo = 1, Zao = 2, Oao = 3, Ip = 4, Mup = 5, Chp = 7, Np = 8, Mu = 10 };

} // namespace

FirmNamer::FirmNamer(Random random)
    : m_random(random), m_quote(cp("\"")), m_numberSign(cp(" №")), m_brandStarts(cp(words::brandStarts())),
      m_brandEnds(cp(words::brandEnds())), m_brandWords(cp(words::brandWords())),
      m_brandAdjectives(cp(words::brandAdjectives())), m_brandNouns(cp(words::brandNouns())),
      m_plainBrands(cp(words::plainBrands())), m_latinStarts(cp(words::latinStarts())),
      m_latinEnds(cp(words::latinEnds())), m_surnames(cp(words::surnames())),
      m_initials(cp(words::initials())), m_feminineEndings({cp("ОВ"), cp("ЕВ"), cp("ЁВ"), cp("ИН"), cp("ЫН")})
{
    // Both vectors grow together in list order, so the form with id n sits at index n - 1 in each,
    // and the Ownership constants must follow that order.
    for (const words::Ownership& o : words::ownerships()) {
        m_ownerships.push_back(cp(o.abbreviation));
        m_ownershipNames.push_back(cp(o.fullName));
    }
}

Bytes FirmNamer::brand()
{
    Random& r = m_random;
    // Below 45 gives a compound, 45 to 64 a single word, 65 to 81 an adjective with a noun, and
    // the rest a word with a number.
    const int kind = r.below(100);
    if (kind < 45) {
        const Bytes& a = r.pick(m_brandStarts);
        Bytes b = r.pick(m_brandEnds);
        // Draws again when the ending equals the start, so the two never double. The list must
        // hold a different ending, or the loop would not finish.
        while (b == a)
            b = r.pick(m_brandEnds);
        Bytes out = r.percent(25) ? a + "-" + b : a + b;
        if (kind < 15)
            out += "-" + r.pick(m_brandEnds); // ДАЛЬТРАНС-СЕРВИС
        return out;
    }
    if (kind < 65)
        return r.pick(m_brandWords);
    if (kind < 82)
        return r.pick(m_brandAdjectives) + " " + r.pick(m_brandNouns);
    return r.pick(m_brandWords) + "-" + number(r.percent(60) ? r.between(1, 999) : r.between(1990, 2009));
}

// After a word such as АПТЕКА or САЛОН КРАСОТЫ, whole words read better than made-up compounds.
Bytes FirmNamer::titledBrand()
{
    const int kind = m_random.below(100);
    if (kind < 50)
        return m_random.pick(m_brandWords);
    if (kind < 80)
        return m_random.pick(m_brandAdjectives) + " " + m_random.pick(m_brandNouns);
    return brand();
}

// "ИВАНОВ А.С." or "ИВАНОВА Е.В.".
Bytes FirmNamer::person()
{
    Random& r = m_random;
    Bytes surname = r.pick(m_surnames);
    // Only surnames with a listed ending change: ИВАНОВ ends in ОВ and becomes ИВАНОВА, while
    // others stay as they are. The size test keeps the unsigned subtraction from wrapping.
    if (r.percent(45))
        for (const Bytes& e : m_feminineEndings)
            if (surname.size() > e.size() && surname.compare(surname.size() - e.size(), e.size(), e) == 0) {
                surname += cp("А");
                break;
            }
    return surname + " " + r.pick(m_initials) + "." + r.pick(m_initials) + ".";
}

Bytes FirmNamer::fullNameStart(int privateId) const
{
    // The id must be at least 1, since None would wrap to a huge index; firm() tests for None
    // before it calls this.
    return m_ownershipNames[static_cast<size_t>(privateId - 1)];
}

FirmName FirmNamer::company()
{
    FirmName d;
    const int x = m_random.below(94); // ООО 62, ЗАО 12, ОАО 8, ЧП 8, НП 4
    // The limits are running sums of the weights above: 62, 62 + 12 = 74, 74 + 8 = 82, 82 + 8 =
    // 90, and the last 4 fall to Np.
    d.privateId = x < 62 ? Ooo : x < 74 ? Zao : x < 82 ? Oao : x < 90 ? Chp : Np;
    const Bytes& form = m_ownerships[static_cast<size_t>(d.privateId - 1)];
    const Bytes b = brand();
    d.name = m_random.percent(6) ? b + ", " + form : form + " " + m_quote + b + m_quote;
    d.fullName = fullNameStart(d.privateId) + " " + m_quote + sentenceCase(b) + m_quote;
    d.slug = translit(b);
    return d;
}

FirmName FirmNamer::latin()
{
    FirmName d;
    d.name = m_random.pick(m_latinStarts) + (m_random.percent(70) ? "-" : " ") + m_random.pick(m_latinEnds);
    d.privateId = m_random.percent(80) ? Ooo : Zao;
    d.fullName = fullNameStart(d.privateId) + " " + m_quote + d.name + m_quote;
    d.slug = translit(d.name);
    return d;
}

FirmName FirmNamer::entrepreneur()
{
    FirmName d;
    const Bytes p = person();
    d.name = m_ownerships[Ip - 1] + " " + p;
    d.privateId = Ip;
    d.fullName = fullNameStart(Ip) + " " + personCase(p);
    d.slug = translit(p);
    return d;
}

FirmName FirmNamer::firm(const std::vector<Bytes>& titles, unsigned styles)
{
    Random& r = m_random;
    // These two draws come before the titles are looked at, so such names turn up in every rubric,
    // even one without titles.
    if (r.perMille(25))
        return latin();
    if (r.percent(6))
        return entrepreneur();
    struct Option {
        unsigned style;
        int weight;
    };
    const Option options[] = {
        {words::Quoted, 5}, {words::Numbered, 4}, {words::Bare, 1}, {words::Person, 6}, {words::Plain, 4}};
    unsigned style = 0;
    if (!titles.empty()) {
        int total = 4; // the company form stays possible for every rubric
        for (const Option& o : options)
            if (styles & o.style)
                total += o.weight;
        // Walks the weights of the allowed styles. With Quoted and Bare allowed, total is 4 + 5 +
        // 1 = 10: x from 0 to 4 gives Quoted, 5 gives Bare, and 6 to 9 pass both and leave style
        // at 0.
        int x = r.below(total);
        for (const Option& o : options)
            if ((styles & o.style) && (x -= o.weight) < 0) {
                style = o.style;
                break;
            }
    }
    // Style is also 0 when titles is empty, so the pick below always has a title to choose from.
    if (style == 0)
        return company();

    FirmName d;
    const Bytes& title = r.pick(titles);
    Bytes core; // what the full name quotes after the form of ownership
    switch (style) {
    case words::Quoted: {
        const Bytes b = titledBrand();
        d.name = title + " " + m_quote + b + m_quote;
        core = sentenceCase(b);
        d.slug = translit(b);
        break;
    }
    case words::Numbered: {
        const int n = r.percent(60) ? r.between(1, 30) : r.between(31, 199);
        d.name = title + m_numberSign + number(n);
        core = sentenceCase(d.name);
        d.slug = translit(title, 14) + "-" + number(n);
        break;
    }
    case words::Bare:
        d.name = title;
        core = sentenceCase(title);
        d.slug = translit(title);
        break;
    case words::Person: {
        const Bytes p = person();
        d.name = title + " " + p;
        d.fullName = sentenceCase(title) + " " + personCase(p);
        d.slug = translit(p);
        // Returns before a form of ownership is drawn, because the full name is already built from
        // the title and the person.
        return d;
    }
    default: { // Plain
        const Bytes b = r.percent(60) ? r.pick(m_plainBrands) : r.pick(m_brandWords);
        d.name = title + " " + b;
        core = sentenceCase(d.name);
        d.slug = translit(b);
        break;
    }
    }
    const int x = r.below(100);
    // Numbered names take Mu or Mup in 70 of 100 cases, and the other styles never do. No form is
    // left for 10 in 100 numbered names and 20 in 100 of the others.
    if (style == words::Numbered)
        d.privateId = x < 40 ? Mu : x < 70 ? Mup : x < 90 ? Ooo : None;
    else
        d.privateId = x < 45 ? Ooo : x < 65 ? Ip : x < 73 ? Zao : x < 80 ? Chp : None;
    // The form drawn above stays in privateId; only the full name is left unset.
    if (style == words::Bare && r.percent(70))
        return d; // a kiosk called "АПТЕКА" seldom has an official name on file
    // This person appears in the full name only; the displayed name keeps its title and brand.
    if (d.privateId == Ip)
        d.fullName = fullNameStart(Ip) + " " + personCase(person());
    else if (d.privateId != None)
        d.fullName = fullNameStart(d.privateId) + " " + m_quote + core + m_quote;
    else
        d.fullName = sentenceCase(d.name); // "Торговый дом "Созвездие""
    return d;
}

FirmName FirmNamer::fixed(const char* name, const char* ownership) const
{
    FirmName d;
    d.name = cp(name);
    d.fullName = sentenceCase(d.name);
    d.slug = translit(d.name);
    const Bytes wanted = cp(ownership ? ownership : "");
    // The reverse of the lookup by id: a match at index i gives id i + 1. When wanted is empty or
    // matches no abbreviation, privateId keeps its default.
    for (size_t i = 0; i < m_ownerships.size() && !wanted.empty(); ++i)
        if (m_ownerships[i] == wanted)
            d.privateId = static_cast<int>(i) + 1;
    return d;
}

} // namespace tl::demo
