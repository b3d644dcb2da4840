// The program's copyright and licence, as --version says them (the About box says the licence).
#pragma once

inline constexpr const char* LicenceNotice =
    "Copyright (C) 2026 Taons developers\n"
    "License GPL-3.0-or-later: GNU GPL version 3 or later "
    "<https://www.gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
