#include <windows.h>
// After windows.h, which declares the types it uses.
#include <objbase.h>
#include <unknwn.h>

#include <cstdio>
#include <string>

#include "platform/folder_chooser.h"
#include "platform/windows/webview2_interfaces.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

// Our own declarations of the three shell interfaces the chooser uses, in their slot order as the
// Windows SDK's ShObjIdl_core.idl publishes them (COM interfaces never change once published).
// Only the methods called here carry real parameter types; the others only hold their slots.
struct ShellItem : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE BindToHandler(void*, REFGUID, REFIID, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParent(ShellItem**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDisplayName(DWORD name_form, LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttributes(ULONG, ULONG*) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compare(ShellItem*, DWORD, int*) = 0;
};

struct ModalWindow : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Show(HWND owner) = 0;
};

struct FileDialog : ModalWindow {
  virtual HRESULT STDMETHODCALLTYPE SetFileTypes(UINT, const void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFileTypeIndex(UINT) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFileTypeIndex(UINT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE Advise(void*, DWORD*) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOptions(DWORD options) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOptions(DWORD* options) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultFolder(ShellItem*) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFolder(ShellItem* folder) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFolder(ShellItem**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentSelection(ShellItem**) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFileName(LPCWSTR) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFileName(LPWSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR title) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOkButtonLabel(LPCWSTR) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFileNameLabel(LPCWSTR) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResult(ShellItem** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddPlace(ShellItem*, int) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultExtension(LPCWSTR) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close(HRESULT) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetClientGuid(REFGUID) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearClientData() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFilter(void*) = 0;
};

struct FileOpenDialog : FileDialog {
  virtual HRESULT STDMETHODCALLTYPE GetResults(void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSelectedItems(void**) = 0;
};

constexpr GUID kFileOpenDialogClass =
    webview2::guid_from_text("DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7");
constexpr GUID kFileOpenDialogId = webview2::guid_from_text("D57C7288-D4AD-4768-BE02-9D969532D960");
constexpr GUID kShellItemId = webview2::guid_from_text("43826D1E-E718-42EE-BC55-A1E261C37BFE");

constexpr DWORD kPickFolders = 0x20;           // FOS_PICKFOLDERS
constexpr DWORD kForceFileSystem = 0x40;       // FOS_FORCEFILESYSTEM: only places with a path
constexpr DWORD kFileSystemPath = 0x80058000;  // SIGDN_FILESYSPATH
const HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

std::string code_text(HRESULT code) {
  char text[32];
  std::snprintf(text, sizeof text, "código 0x%08lX", static_cast<unsigned long>(code));
  return text;
}

template <class T>
struct Released {
  T* raw = nullptr;
  ~Released() {
    if (raw != nullptr) raw->Release();
  }
};

// SHCreateItemFromParsingName, looked up in shell32 so that no SDK header declares it for us.
using CreateItemFunction = HRESULT(WINAPI*)(PCWSTR, void*, REFIID, void**);

ShellItem* item_for(const std::string& folder) {
  HMODULE shell = ::GetModuleHandleW(L"shell32.dll");
  if (shell == nullptr) shell = ::LoadLibraryW(L"shell32.dll");
  if (shell == nullptr) return nullptr;
  auto create = reinterpret_cast<CreateItemFunction>(
      reinterpret_cast<void*>(::GetProcAddress(shell, "SHCreateItemFromParsingName")));
  if (create == nullptr) return nullptr;
  void* item = nullptr;
  const std::wstring wide = windows::to_wide(folder);
  if (FAILED(create(wide.c_str(), nullptr, kShellItemId, &item))) return nullptr;
  return static_cast<ShellItem*>(item);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> choose_folder(const FolderChoice& choice) {
  // The window's thread is already in a single-threaded apartment (the web view needs one);
  // this keeps a thread that is not one from failing.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  struct Leave {
    HRESULT com;
    ~Leave() {
      if (SUCCEEDED(com)) ::CoUninitialize();
    }
  } leave{com};

  Released<FileOpenDialog> dialog;
  HRESULT result = ::CoCreateInstance(kFileOpenDialogClass, nullptr, CLSCTX_INPROC_SERVER,
                                      kFileOpenDialogId, reinterpret_cast<void**>(&dialog.raw));
  if (FAILED(result)) return std::unexpected(code_text(result));
  DWORD options = 0;
  if (SUCCEEDED(dialog.raw->GetOptions(&options))) {
    dialog.raw->SetOptions(options | kPickFolders | kForceFileSystem);
  }
  if (!choice.title.empty()) dialog.raw->SetTitle(windows::to_wide(choice.title).c_str());
  if (!choice.start_folder.empty()) {
    Released<ShellItem> start{item_for(choice.start_folder)};
    if (start.raw != nullptr) dialog.raw->SetFolder(start.raw);
  }

  // Owned by the app's window, so it stays over it and the window waits.
  result = dialog.raw->Show(::GetActiveWindow());
  if (result == kCancelled) return std::nullopt;
  if (FAILED(result)) return std::unexpected(code_text(result));
  Released<ShellItem> item;
  result = dialog.raw->GetResult(&item.raw);
  if (FAILED(result)) return std::unexpected(code_text(result));
  LPWSTR path = nullptr;
  result = item.raw->GetDisplayName(kFileSystemPath, &path);
  if (FAILED(result) || path == nullptr) return std::unexpected(code_text(result));
  std::string folder = windows::from_wide(path);
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace qv::platform
