/*
 * Keeps one process-wide queue in a function-local static: posted messages, a pending quit request
 * with its exit code, the message source and a map from window to procedure. PeekMessage and
 * GetMessage first let the source move system events in, then scan the posted messages front to
 * back for the first one that passes the window and range filters. The quit message is built from
 * the pending request only when no matching posted message is left. DispatchMessage and
 * SendMessage look the procedure up in the map and call it directly, and ResetMessages returns all
 * of it to the start state.
 */
#include "platform/win/Messages.h"

#include <deque>
#include <unordered_map>
#include <utility>

namespace win {
namespace {

// The quit request is a flag rather than a queued message, so several PostQuitMessage calls give
// one WM_QUIT carrying the last exit code.
struct MessageQueue {
  std::deque<MSG> posted;
  bool quitPosted = false;
  int quitCode = 0;
  MessageSource source;
  std::unordered_map<HWND, WNDPROC> procedures;
};

MessageQueue& Queue() {
  static MessageQueue queue;
  return queue;
}

bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
  if (window && msg.hwnd != window) return false;
  // A range of 0 to 0 means no filter; any other range is inclusive at both ends, so 0x0100 to
  // 0x0102 takes WM_CHAR (0x0102).
  if (filterMin == 0 && filterMax == 0) return true;
  return msg.message >= filterMin && msg.message <= filterMax;
}

// Looks for the next matching message and copies it out; the quit message
// comes only when no other matching message waits.
bool Take(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  MessageQueue& queue = Queue();
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!Matches(*it, window, filterMin, filterMax)) continue;
    if (msg) *msg = *it;
    // The function returns straight after the erase, so the iterator is not used again.
    if (remove) queue.posted.erase(it);
    return true;
  }
  if (queue.quitPosted) {
    // The window and range filters are not checked here, so the quit message passes every filter.
    // wParam carries the exit code.
    if (msg) *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0};
    if (remove) queue.quitPosted = false;
    return true;
  }
  return false;
}

bool Pump(bool wait) {
  MessageQueue& queue = Queue();
  // Without a source nothing can arrive; GetMessage turns this false into -1.
  if (!queue.source) return false;
  // Copied: the source may replace itself while it runs.
  MessageSource source = queue.source;
  return source(wait);
}

}  // namespace

void SetMessageSource(MessageSource source) {
  Queue().source = std::move(source);
}

void SetWindowProc(HWND window, WNDPROC procedure) {
  if (!window) return;
  if (procedure) {
    Queue().procedures[window] = procedure;
  } else {
    Queue().procedures.erase(window);
  }
}

WNDPROC GetWindowProc(HWND window) {
  const auto& procedures = Queue().procedures;
  const auto it = procedures.find(window);
  return it == procedures.end() ? nullptr : it->second;
}

BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  // Pumps without waiting, so PeekMessage never blocks.
  Pump(false);
  return Take(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? 1 : 0;
}

BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  Pump(false);
  MSG taken;
  // Each failed take is followed by a waiting pump. When the source reports that nothing can ever
  // arrive, the call returns -1 and leaves msg untouched.
  while (!Take(&taken, window, filterMin, filterMax, true)) {
    if (!Pump(true)) return -1;
  }
  if (msg) *msg = taken;
  return taken.message == WM_QUIT ? 0 : 1;
}

BOOL TranslateMessage(const MSG*) {
  return 0;
}

LRESULT DispatchMessage(const MSG* msg) {
  // Thread messages (null window) have no procedure and are not dispatched.
  if (!msg || !msg->hwnd) return 0;
  const WNDPROC procedure = GetWindowProc(msg->hwnd);
  return procedure ? procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Queue().posted.push_back(MSG{window, message, wParam, lParam});
  return 1;
}

void PostQuitMessage(int exitCode) {
  MessageQueue& queue = Queue();
  queue.quitPosted = true;
  queue.quitCode = exitCode;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const WNDPROC procedure = GetWindowProc(window);
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

namespace testing {
void ResetMessages() {
  MessageQueue& queue = Queue();
  queue.posted.clear();
  queue.quitPosted = false;
  queue.quitCode = 0;
  queue.source = nullptr;
  queue.procedures.clear();
}
}  // namespace testing

}  // namespace win
