// What a screen reader says for the main window's controls.
#pragma once

#include <vector>

class QWidget;

// Gives every control of the main window an accessible name and description, found by object
// name. Buttons whose caption changes (Go, Make Null) keep the caption as their name.
void SetAccessibleTexts(QWidget* window);

// The view area's description with how taons are picked and which are (listing numbers).
void DescribeSelection(QWidget* window, const std::vector<int>& taons);

// F10 opens the first menu of the bar; Alt+F, Alt+V and Alt+H open File, View and Help.
void AddMenuKeys(QWidget* window);
