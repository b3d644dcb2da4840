// The decimal separator of every number text the window shows or reads.
#pragma once

// The decimal separator used by every number text: SystemDecimalSeparator(), read once.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
