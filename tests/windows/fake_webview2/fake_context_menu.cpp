#include <initializer_list>
#include <vector>

#include "fake_objects.h"

namespace qv::fake_webview2 {
namespace {

// The runtime names its separators "other"; only their kind tells them apart.
constexpr char kSeparator[] = "other";

class FakeMenuItem final : public NotImplementedMenuItem {
 public:
  explicit FakeMenuItem(std::string name) : name_(std::move(name)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override {
    *value = runtime_text(name_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) override {
    *value = name_ == kSeparator ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR
                                 : COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    return S_OK;
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class FakeMenuItems final : public NotImplementedMenuItems {
 public:
  explicit FakeMenuItems(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      items_.push_back(ComRef<FakeMenuItem>::adopt(new FakeMenuItem(name)));
    }
  }
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override {
    *value = static_cast<UINT32>(items_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                            ICoreWebView2ContextMenuItem** value) override {
    if (index >= items_.size()) return E_INVALIDARG;
    items_[index]->AddRef();
    *value = items_[index].get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    if (index >= items_.size()) return E_INVALIDARG;
    items_.erase(items_.begin() + index);
    return S_OK;
  }
  // What is left, a separator written "|".
  std::string names() const {
    std::string text;
    for (const auto& item : items_) {
      if (!text.empty()) text += ",";
      text += item->name() == kSeparator ? "|" : item->name();
    }
    return text;
  }

 private:
  std::vector<ComRef<FakeMenuItem>> items_;
};

class FakeMenuTarget final : public NotImplementedMenuTarget {
 public:
  FakeMenuTarget(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind, bool editable)
      : kind_(kind), editable_(editable) {}
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* value) override {
    *value = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* value) override {
    *value = editable_ ? TRUE : FALSE;
    return S_OK;
  }

 private:
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind_;
  bool editable_;
};

class FakeMenuArgs final : public NotImplementedMenuArgs {
 public:
  FakeMenuArgs(ComRef<FakeMenuItems> items, ComRef<FakeMenuTarget> target)
      : items_(std::move(items)), target_(std::move(target)) {}
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override {
    items_->AddRef();
    *value = items_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** value) override {
    target_->AddRef();
    *value = target_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  bool handled = false;

 private:
  ComRef<FakeMenuItems> items_;
  ComRef<FakeMenuTarget> target_;
};

struct RightClick {
  const char* where;
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind;
  bool editable;
  std::initializer_list<const char*> items;
};

}  // namespace

void play_context_menus(ICoreWebView2* sender,
                        ICoreWebView2ContextMenuRequestedEventHandler* handler) {
  // The items are those the runtime offers in each place (names as the Evergreen runtime gives
  // them), so the window meets its real mix of commands, separators and extras.
  const RightClick clicks[] = {
      {"key-field",
       COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE,
       true,
       {"spellCheck", kSeparator, "emoji", kSeparator, "undo", "redo", kSeparator, "cut", "copy",
        "paste", "pasteAndMatchStyle", "selectAll", kSeparator, "writingDirection", kSeparator,
        "webCapture", kSeparator, "inspectElement"}},
      {"key-field-selection",
       COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT,
       true,
       {"cut", "copy", "paste", "pasteAndMatchStyle", "selectAll", kSeparator,
        "copyLinkToHighlight", "print", kSeparator, "share", kSeparator, "webSelect", "webCapture",
        kSeparator, "inspectElement"}},
      {"field-without-editing-items",
       COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE,
       true,
       {"emoji", kSeparator, "inspectElement"}},
      {"page",
       COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE,
       false,
       {"back", "forward", "reload", kSeparator, "saveAs", "print", kSeparator, "share", kSeparator,
        "webSelect", "webCapture", kSeparator, "inspectElement"}},
      {"selected-text",
       COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT,
       false,
       {"copy", "copyLinkToHighlight", "print", kSeparator, "share", kSeparator, "webSelect",
        "webCapture", kSeparator, "inspectElement"}},
      {"image",
       COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE,
       false,
       {"saveImageAs", "copyImage", "copyImageLocation", kSeparator, "share", kSeparator,
        "webSelect", "webCapture", kSeparator, "inspectElement"}},
  };
  for (const RightClick& click : clicks) {
    auto items = ComRef<FakeMenuItems>::adopt(new FakeMenuItems(click.items));
    auto args = ComRef<FakeMenuArgs>::adopt(new FakeMenuArgs(
        items, ComRef<FakeMenuTarget>::adopt(new FakeMenuTarget(click.kind, click.editable))));
    const HRESULT result = handler->Invoke(sender, args.get());
    record("context-menu", std::string(click.where) + " handled=" + (args->handled ? "1" : "0") +
                               " items=" + items->names() + " result=" + std::to_string(result));
  }
}

}  // namespace qv::fake_webview2
