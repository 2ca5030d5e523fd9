/*
 * Converts between numbers and caption text with a decimal comma, by way of the point form that
 * from_chars and to_chars use in every locale.
 */
#include "window/numbertext.h"

#include <charconv>
#include <cmath>
#include <string>

double readNumberText(const QString& text) {
    std::string s = text.trimmed().toStdString();
    for (char& c : s) {
        if (c == ',')
            c = '.';
    }
    double value = 0;
    const char* first = s.data();
    // from_chars does not accept a leading plus.
    if (!s.empty() && *first == '+')
        ++first;
    // Stops at the first character that does not fit, so "12x" gives 12; with no number, value
    // stays 0.
    std::from_chars(first, s.data() + s.size(), value);
    return value;
}

QString writeNumberText(double value) {
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    const int exponent = int(std::floor(std::log10(std::fabs(value))));
    // For 0.85 the exponent is -1, giving 15 decimals.
    const int decimals = std::max(0, 14 - exponent);
    char buf[400];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string s(buf, ec == std::errc() ? end : buf);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    for (char& c : s) {
        if (c == '.')
            c = ',';
    }
    return QString::fromStdString(s);
}
