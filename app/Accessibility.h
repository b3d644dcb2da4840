// What a screen reader says for the main window's controls.
#pragma once

#include <vector>

class QWidget;

// Gives every control of the main window an accessible name and description, found by object
// name. Buttons whose caption changes (Go, Make Null) keep the caption as their name.
void SetAccessibleTexts(QWidget* window);

// Menus read as a screen reader expects: a checkable item as a check box (a radio button in an
// exclusive group) with its state and action. Installed once, by SetAccessibleTexts.
void InstallMenuAccessibility();

// The view area's description with how taons are picked and which are (listing numbers).
void DescribeSelection(QWidget* window, const std::vector<int>& taons);

// F10 opens the first menu of the bar (Alt and a title's mnemonic open any menu).
void AddMenuKeys(QWidget* window);
