// The typed link count against two plain readings: a regular expression for what is a number,
// and the C library's conversion, rounded half to even, where a double holds the value exactly
// enough (at most 15 significant digits).
#include "FuzzCheck.h"
#include "settings/LinkCount.h"

#include <QRegularExpression>
#include <QString>

#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace zelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString typed = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<qint64> value = linkCountValue(typed);

    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString text = typed.trimmed();
    const bool isNumber = number.match(text).hasMatch();
    FUZZ_CHECK(value.has_value() == isNumber);
    if (!isNumber)
        return 0;
    FUZZ_CHECK(*value >= -1000000 && *value <= 1000000);

    // Significant digits of the mantissa, and an exponent small enough to spell out.
    const QString mantissa = text.section(QRegularExpression(QStringLiteral("[eE]")), 0, 0);
    QString digits = mantissa;
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    while (digits.startsWith(u'0'))
        digits.remove(0, 1);
    while (digits.endsWith(u'0'))
        digits.chop(1);
    if (digits.isEmpty()) {
        FUZZ_CHECK(*value == 0);
        return 0;
    }
    const QString exponentText = text.section(QRegularExpression(QStringLiteral("[eE]")), 1);
    if (exponentText.size() > 6 || digits.size() > 15)
        return 0;
    std::fesetround(FE_TONEAREST);
    const double parsed = std::strtod(text.toLatin1().constData(), nullptr);
    if (std::fabs(parsed) >= 1e7)
        FUZZ_CHECK(*value == (parsed < 0 ? -1000000 : 1000000));
    else
        FUZZ_CHECK(*value == qint64(std::clamp(std::nearbyint(parsed), -1e6, 1e6)));
    return 0;
}
