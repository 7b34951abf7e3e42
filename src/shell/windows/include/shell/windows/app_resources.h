#pragma once
// Resource ids of quorvane-setup.exe, shared by its resource script and the code that loads them.
// Plain macros: the resource compiler reads this file too.

// The application icon group (16, 24, 32, 48, 64 and 256 px).
#define QV_IDI_APP 1
