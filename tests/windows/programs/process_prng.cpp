// bcryptprimitives.dll for the Wine suite only, never shipped: Claude Code for Windows imports
// ProcessPrng from it, which Wine 8 does not have. Windows' own export fills the buffer from the
// system's random number generator and never fails; this one asks BCryptGenRandom for the same.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <climits>

extern "C" __declspec(dllexport) BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T size) {
  // BCryptGenRandom takes at most a ULONG at a time.
  while (size > 0) {
    const ULONG part = static_cast<ULONG>(std::min<SIZE_T>(size, ULONG_MAX));
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, data, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return FALSE;
    }
    data += part;
    size -= part;
  }
  return TRUE;
}
