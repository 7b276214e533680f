#pragma once
// What the receipt window tells the worker when an action fails: a Czech sentence that says
// what happened and what to do, with the engine's own text (and its code) after it as the
// details, for whoever looks into the files.

#include <QString>
#include <exception>

// The Czech message for an error that ended a handler of the window.
QString ReceiptErrorMessage(const std::exception_ptr& error);

// Inside a catch block: shows the error being handled as ReceiptErrorMessage words it.
void ShowReceiptError();
// Inside a catch block: shows Text, with the error being handled as its details.
void ShowReceiptError(const QString& text);
