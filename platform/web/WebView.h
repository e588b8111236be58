// A web page inside a dialog: a real browser engine (WebKitGTK) placed in a
// black-rectangle control of a running dialog and filling it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/web/Dialog.h"

namespace web {

class WebView {
 public:
  // A view filling the client area of `area` (a black rectangle of a running
  // dialog); null, with a log line, when it cannot be made there.
  static std::unique_ptr<WebView> Create(HWND area);

  // Closes the page and releases the view, whether or not its dialog still runs.
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Starts loading the address; the page loads while the dialog's loop runs.
  bool Navigate(std::string_view address);
  // The address shown or being loaded; empty before the first Navigate.
  std::string Address() const;

 private:
  struct Impl;
  explicit WebView(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
