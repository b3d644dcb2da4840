// The error box at the boundary of each of the window's handlers, and what it says for each
// error of the core, in the user's language.
#pragma once

#include <QString>
#include <exception>
#include <functional>

class QWidget;

// Runs an event handler; a FloatError, IoError, ConvertError or any std::exception it throws
// ends the handler and is shown in the standard error box. Returns false when it failed.
bool Guarded(QWidget* parent, const std::function<void()>& handler);

// Shows the application's standard error box with the message.
void ShowErrorBox(QWidget* parent, const QString& message);

// What the error box says for a failure, in the user's language: the core's errors by their
// kind or code, any other exception by its own message.
QString ErrorText(const std::exception& error);
// The message of an IoError code ("File not found", "I/O error 28", ...).
QString IoErrorText(int code);
