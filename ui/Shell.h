// Until every includer names what it uses.
#pragma once

#include "ui/DecimalSeparator.h"
#include "ui/ErrorBox.h"
#include "ui/FileDialogs.h"
