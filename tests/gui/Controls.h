// Controls of a window found by their object names, as a user's tools would address them.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// The window's child of this type and object name; a missing one ends the program with the
// name, so a renamed control fails loudly instead of as a null pointer.
template <class T, class Window>
T* Control(const Window& window, const char* name) {
  T* control = (&*window)->template findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) qFatal("no control named %s", name);
  return control;
}
