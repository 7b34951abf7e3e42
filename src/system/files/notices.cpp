/*
 * Collects notices per thread: tell_user adds to the innermost live collector of the calling
 * thread, and the notice is dropped when there is none.
 */
#include "system/files/notices.h"

#include <utility>

namespace qv {
namespace {

thread_local NoticeCollector* t_collector = nullptr;

}  // namespace

// Collectors nest, so they must end in reverse order on the thread that made them.
NoticeCollector::NoticeCollector() : outer_(t_collector) {
  t_collector = this;
}

NoticeCollector::~NoticeCollector() {
  t_collector = outer_;
}

std::vector<NativeText> NoticeCollector::take() {
  return std::exchange(notices_, {});
}

void tell_user(NativeText notice) {
  if (t_collector != nullptr) t_collector->notices_.push_back(std::move(notice));
}

}  // namespace qv
