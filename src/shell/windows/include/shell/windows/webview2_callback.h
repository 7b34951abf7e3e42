#pragma once
// A WebView2 completion or event handler made from a function: the runtime calls Invoke, the
// function runs with the same arguments.

#include <functional>
#include <utility>

#include "platform/windows/com_object.h"

namespace qv::shell {

template <class Interface, class Method = decltype(&Interface::Invoke)>
class WebView2Callback;

template <class Interface, class... Args>
class WebView2Callback<Interface, HRESULT (Interface::*)(Args...)> final
    : public platform::windows::ComObject<Interface> {
 public:
  using Function = std::function<HRESULT(Args...)>;

  static platform::windows::ComRef<Interface> create(Function function) {
    return platform::windows::ComRef<Interface>::adopt(new WebView2Callback(std::move(function)));
  }

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  explicit WebView2Callback(Function function) : function_(std::move(function)) {}
  Function function_;
};

}  // namespace qv::shell
