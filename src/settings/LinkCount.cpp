#include "settings/LinkCount.h"

namespace zelvaro {

namespace {

constexpr qint64 Clamp = 1000000;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<qint64> linkCountValue(const QString &typed)
{
    const QString text = typed.trimmed();
    qsizetype i = 0;
    const qsizetype n = text.size();

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    // Mantissa digits without the point, and how many of them stand before it.
    QString digits;
    qsizetype intDigits = 0;
    bool sawDigit = false;
    while (i < n && isDigit(text[i])) {
        digits += text[i++];
        ++intDigits;
        sawDigit = true;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            digits += text[i++];
            sawDigit = true;
        }
    }
    if (!sawDigit)
        return std::nullopt;

    qint64 exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        if (i >= n || !isDigit(text[i]))
            return std::nullopt;
        while (i < n && isDigit(text[i])) {
            // Saturate: any exponent this large already decides the outcome.
            if (exponent < 1000000000)
                exponent = exponent * 10 + (text[i].unicode() - u'0');
            ++i;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;

    // Drop leading zeros; an all-zero mantissa is zero whatever the exponent.
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == u'0')
        ++lead;
    if (lead == digits.size())
        return 0;
    digits.remove(0, lead);
    const qint64 point = qint64(intDigits - lead) + exponent; // digits before the point

    if (point > 7)
        return negative ? -Clamp : Clamp;

    // Whole part from the first `point` digits, then round on the rest.
    qint64 whole = 0;
    for (qint64 k = 0; k < point; ++k)
        whole = whole * 10 + (k < digits.size() ? digits[k].unicode() - u'0' : 0);
    bool roundUp = false;
    if (point >= 0 && point < digits.size()) {
        const int first = digits[point].unicode() - u'0';
        bool restNonZero = false;
        for (qsizetype k = point + 1; k < digits.size(); ++k)
            restNonZero = restNonZero || digits[k] != u'0';
        if (first > 5 || (first == 5 && restNonZero))
            roundUp = true;
        else if (first == 5)
            roundUp = (whole % 2) != 0; // a half goes to the even neighbour
    } else if (point < 0) {
        roundUp = false; // below 0.1
    }
    if (roundUp)
        ++whole;
    if (whole > Clamp)
        whole = Clamp;
    return negative ? -whole : whole;
}

int linksPerBlock(const ProjectSettings &settings)
{
    if (settings.linkMode == LinkMode::Random)
        return RandomLinkCount;
    const std::optional<qint64> value = linkCountValue(settings.linkCount);
    return value ? int(qBound<qint64>(0, *value, qint64(MaxLinkCount))) : 0;
}

} // namespace zelvaro
