// Typed letters become capitals, for the fields whose character case is
// upper.
#pragma once

#include <QValidator>

class TUpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};
