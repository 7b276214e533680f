/*
 * Walks letter boundaries from the left and stops at the first prefix the test refuses, so no
 * longer prefix is tried after that.
 */
#include "platform/ui/LetterCut.h"

#include <QTextBoundaryFinder>

QString LettersThatFit(const QString& text, const std::function<bool(const QString&)>& fits) {
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
  qsizetype kept = 0;
  for (qsizetype end = letters.toNextBoundary(); end > 0; end = letters.toNextBoundary()) {
    if (!fits(text.left(end))) break;
    kept = end;
  }
  return text.left(kept);
}
