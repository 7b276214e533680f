#pragma once
// The look of the receipt window: a light aluminium-grey style sheet, Tahoma 11 pixels.

#include <QString>

QString ReceiptStyleSheet();
