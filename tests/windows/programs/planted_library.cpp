// A library planted beside an executable under a system library's name (winhttp.dll,
// crypt32.dll), as someone could leave one in a user's Downloads folder. If it is ever loaded it
// leaves a mark, the file QV_PLANTED_MARK names, so the test sees that it was.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"QV_PLANTED_MARK", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  const HANDLE mark =
      ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark != INVALID_HANDLE_VALUE) ::CloseHandle(mark);
  return TRUE;
}
