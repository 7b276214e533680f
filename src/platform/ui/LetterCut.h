#pragma once
// Cutting text at a letter: a letter is what a person sees as one (a grapheme cluster), so "ě"
// stays whole whether it is written as one character or as "e" with a combining caron.

#include <QString>
#include <functional>

// The longest beginning of Text, in whole letters, that Fits accepts (possibly empty).
QString LettersThatFit(const QString& text, const std::function<bool(const QString&)>& fits);
