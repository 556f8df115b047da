// Names of the demo city's firms, as editions store them: upper case, with the form of ownership or the
// kind of business in front (ООО "РОМАШКА", АПТЕКА №12, НОТАРИУС ИВАНОВА Е.В., ТОРГОВЫЙ ДОМ СЕВЕР),
// with the official full name and a Latin slug for e-mail and site addresses.
#pragma once

#include "Bytes.h"
#include "Random.h"

#include <vector>

namespace tl::demo {

struct FirmName {
    Bytes name, fullName, slug;
    int privateId = 0; // PRIVATE.ID: the position in words::ownerships() + 1; 0 for none
};

class FirmNamer {
public:
    explicit FirmNamer(Random random);

    // A firm of a rubric whose firms take the given title words and styles (words::Style).
    FirmName firm(const std::vector<Bytes>& titles, unsigned styles);
    // A name fixed in advance; ownership is an abbreviation of words::ownerships(), or empty.
    FirmName fixed(const char* name, const char* ownership) const;

private:
    Bytes brand();
    Bytes titledBrand();
    Bytes person();
    Bytes fullNameStart(int privateId) const;
    FirmName company();
    FirmName latin();
    FirmName entrepreneur();

    Random m_random;
    Bytes m_quote, m_numberSign;
    std::vector<Bytes> m_ownerships, m_ownershipNames;
    std::vector<Bytes> m_brandStarts, m_brandEnds, m_brandWords, m_brandAdjectives, m_brandNouns,
        m_plainBrands, m_latinStarts, m_latinEnds, m_surnames, m_initials, m_feminineEndings;
};

} // namespace tl::demo
