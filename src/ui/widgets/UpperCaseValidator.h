// The search edits' validator: every typed letter becomes its upper-case form while typing, Cyrillic
// letters included.
#pragma once

#include "core/Text.h"

#include <QValidator>

namespace tl::ui {

class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input = upperCase(input);
        return Acceptable;
    }
};

} // namespace tl::ui
