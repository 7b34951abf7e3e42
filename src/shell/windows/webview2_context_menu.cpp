#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "shell/windows/webview2_callback.h"
#include "shell/windows/webview2_shell.h"

namespace qv::shell {

using platform::windows::ComRef;
using namespace webview2;

namespace {

// What a field needs to take a pasted key or fix a typed one. Spelling suggestions, emoji,
// writing direction, "Web capture", "Inspect" and everything that leaves the app go.
constexpr std::array<std::string_view, 7> kEditingItems = {
    "undo", "redo", "cut", "copy", "paste", "pasteAndMatchStyle", "selectAll"};

bool is_editing_item(ICoreWebView2ContextMenuItem& item) {
  LPWSTR name = nullptr;
  if (FAILED(item.get_Name(&name))) return false;
  const std::string text = take_runtime_text(name);
  return std::find(kEditingItems.begin(), kEditingItems.end(), text) != kEditingItems.end();
}

bool is_separator(ICoreWebView2ContextMenuItem& item) {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  return SUCCEEDED(item.get_Kind(&kind)) && kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
}

// Removes every item but the editing ones, with a separator kept only between two groups of
// them. Answers how many remain; an item that cannot be read goes.
UINT32 keep_editing_items(ICoreWebView2ContextMenuItemCollection& items) {
  UINT32 count = 0;
  if (FAILED(items.get_Count(&count))) return 0;
  enum class Role { drop, keep, separator };
  std::vector<Role> roles(count, Role::drop);
  for (UINT32 i = 0; i < count; ++i) {
    ComRef<ICoreWebView2ContextMenuItem> item;
    if (FAILED(items.GetValueAtIndex(i, item.put())) || !item) continue;
    if (is_separator(*item.get())) {
      roles[i] = Role::separator;
    } else if (is_editing_item(*item.get())) {
      roles[i] = Role::keep;
    }
  }
  // A separator stays when an editing item comes before it (since the last one kept) and after.
  bool kept_before = false;
  std::vector<bool> keep(count, false);
  for (UINT32 i = 0; i < count; ++i) {
    if (roles[i] == Role::keep) {
      keep[i] = true;
      kept_before = true;
    } else if (roles[i] == Role::separator && kept_before) {
      for (UINT32 next = i + 1; next < count && roles[next] != Role::separator; ++next) {
        if (roles[next] == Role::keep) {
          keep[i] = true;
          kept_before = false;
          break;
        }
      }
    }
  }
  // From the end, so the indexes still to visit do not move.
  UINT32 remaining = count;
  for (UINT32 i = count; i-- > 0;) {
    if (keep[i]) continue;
    if (FAILED(items.RemoveValueAtIndex(i))) return 0;
    --remaining;
  }
  return remaining;
}

bool is_editable(ICoreWebView2ContextMenuRequestedEventArgs& args) {
  ComRef<ICoreWebView2ContextMenuTarget> target;
  BOOL editable = FALSE;
  return SUCCEEDED(args.get_ContextMenuTarget(target.put())) && target &&
         SUCCEEDED(target->get_IsEditable(&editable)) && editable != FALSE;
}

HRESULT on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  if (args == nullptr) return E_POINTER;
  if (is_editable(*args)) {
    ComRef<ICoreWebView2ContextMenuItemCollection> items;
    if (SUCCEEDED(args->get_MenuItems(items.put())) && items &&
        keep_editing_items(*items.get()) > 0) {
      return S_OK;
    }
  }
  // Handled with no command chosen: the runtime shows no menu at all. Anything that could not
  // be read ends here too, so the browser's full menu never shows.
  return args->put_Handled(TRUE);
}

}  // namespace

HRESULT filter_context_menus(WebView2Shell& shell) {
  const auto menus = shell.view.query<ICoreWebView2_11>();
  if (!menus) return S_FALSE;
  EventRegistrationToken token{};
  return menus->add_ContextMenuRequested(
      WebView2Callback<ICoreWebView2ContextMenuRequestedEventHandler>::create(
          [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
            return on_context_menu(args);
          })
          .get(),
      &token);
}

}  // namespace qv::shell
