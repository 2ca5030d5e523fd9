#pragma once

#include <QString>

// Numbers held as caption text: decimal comma, whatever the user's locale.

// Reads "0,85" as 0.85; text that is not a number reads as 0.
double readNumberText(const QString& text);

// Fixed-point, rounded to 15 significant digits, no trailing zeros: 0.8500000000000001 -> "0,85".
QString writeNumberText(double value);

// A count held as text, one up: "9" -> "10".
// Kept on purpose: the counts live in their captions only, read back at every step.
inline QString plusOne(const QString& count) {
    return writeNumberText(readNumberText(count) + 1);
}
