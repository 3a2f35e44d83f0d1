#include "settings/LinkCount.h"

namespace zelvaro {

namespace {

constexpr qint64 Clamp = 1000000;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

namespace {

// A typed number taken apart: its sign, its mantissa digits without the point, how many of
// them stand before the point, and the exponent.
struct Decimal
{
    bool negative = false;
    QString digits;
    qsizetype intDigits = 0;
    qint64 exponent = 0;
};

// The exponent after an 'e' at text[i], moving i past it; empty when no digit follows.
std::optional<qint64> exponentAt(const QString &text, qsizetype &i)
{
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= n || !isDigit(text[i]))
        return std::nullopt;
    qint64 exponent = 0;
    while (i < n && isDigit(text[i])) {
        // Saturate: any exponent this large already decides the outcome.
        if (exponent < 1000000000)
            exponent = exponent * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    return negative ? -exponent : exponent;
}

std::optional<Decimal> decimalOf(const QString &text)
{
    Decimal d;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        d.negative = text[i] == u'-';
        ++i;
    }
    while (i < n && isDigit(text[i])) {
        d.digits += text[i++];
        ++d.intDigits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i]))
            d.digits += text[i++];
    }
    if (d.digits.isEmpty())
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        const std::optional<qint64> exponent = exponentAt(text, i);
        if (!exponent)
            return std::nullopt;
        d.exponent = *exponent;
    }
    if (i != n)
        return std::nullopt;
    return d;
}

// The magnitude of d rounded half to even to a whole number, at most Clamp.
qint64 roundedMagnitude(const Decimal &d)
{
    // Drop leading zeros; an all-zero mantissa is zero whatever the exponent.
    qsizetype lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == u'0')
        ++lead;
    if (lead == d.digits.size())
        return 0;
    const QString digits = d.digits.mid(lead);
    const qint64 point = qint64(d.intDigits - lead) + d.exponent; // digits before the point
    if (point > 7)
        return Clamp;

    // Whole part from the first `point` digits, then round on the rest; below 0.1 rounds down.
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
    }
    if (roundUp)
        ++whole;
    return qMin(whole, Clamp);
}

} // namespace

std::optional<qint64> linkCountValue(const QString &typed)
{
    const std::optional<Decimal> decimal = decimalOf(typed.trimmed());
    if (!decimal)
        return std::nullopt;
    const qint64 magnitude = roundedMagnitude(*decimal);
    return decimal->negative ? -magnitude : magnitude;
}

int linksPerBlock(const ProjectSettings &settings)
{
    if (settings.linkMode == LinkMode::Random)
        return RandomLinkCount;
    const std::optional<qint64> value = linkCountValue(settings.linkCount);
    return value ? int(qBound<qint64>(0, *value, qint64(MaxLinkCount))) : 0;
}

} // namespace zelvaro
