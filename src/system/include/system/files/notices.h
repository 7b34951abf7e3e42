#pragma once
// What the plumbing tells the user on the way, beside an operation's own result (a damaged state
// file set aside, say): gathered on the thread that runs a command, so the command's answer
// carries it among its warnings.

#include <vector>

#include "core/native_text.h"

namespace qv {

// While alive, collects what tell_user says on this thread (nested collectors: the innermost).
class NoticeCollector {
 public:
  NoticeCollector();
  ~NoticeCollector();
  NoticeCollector(const NoticeCollector&) = delete;
  NoticeCollector& operator=(const NoticeCollector&) = delete;

  // What was told so far, in order; the collector starts over.
  std::vector<NativeText> take();

 private:
  friend void tell_user(NativeText notice);
  NoticeCollector* outer_;
  std::vector<NativeText> notices_;
};

// Hands the notice to this thread's collector; without one, it is not shown.
void tell_user(NativeText notice);

}  // namespace qv
