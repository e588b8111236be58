// The web page host: the publisher's advertising page inside the launcher
// dialog's black area. The dialog creates the host while it starts, the
// launcher's start-up road closes and releases it once the dialog is over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/PUtils.h"
#include "platform/web/Dialog.h"

namespace web {
class WebView;
}

// A reference count (starting at 1) and the window the object works in.
class CPRefCounted {
 public:
  CPRefCounted() = default;
  virtual ~CPRefCounted() = default;
  CPRefCounted(const CPRefCounted&) = delete;
  CPRefCounted& operator=(const CPRefCounted&) = delete;

  virtual long AddRef() { return ++m_RefCount; }
  // At 0 the object deletes itself and 0 is returned.
  virtual long Release();
  virtual long OnEvent(int code, uintptr_t a, uintptr_t b, uintptr_t c) = 0;

  web::HWND GetWindow() const { return m_hWnd; }

 protected:
  web::HWND m_hWnd = nullptr;
  long m_RefCount = 1;
};

class CPWebHost : public CPRefCounted {
 public:
  // Places the page view in `window` (the dialog's black area) and starts
  // loading the advertising page. Without a view (no window, or the browser
  // engine cannot make one) the dialog goes on with its black area.
  void Create(web::HWND window);

  // 1: Create with no window; 2: close the page and post the quit message.
  // Returns 1 for those, 0 for any other code.
  long OnEvent(int code, uintptr_t a, uintptr_t b, uintptr_t c) override;

  // Closes and releases the page view; the host itself stays.
  void CloseControl();

  bool HasControl() const { return m_pControl != nullptr; }
  // The address the view shows or loads; empty without a view.
  std::string GetControlAddress() const;

  ~CPWebHost() override;

 private:
  std::unique_ptr<web::WebView> m_pControl;
};

CPWebHost* CreateWebHost();

extern CPWebHost* g_pWebHost;
// The address of the advertising page is g_WebPageAddress (engine/core/PUtils.h),
// set by CPWebHost::Create.

// The advertising page: http on the publisher's server, path
// "/splash/zorvane/pads.php". A developer (or a test, which must not reach
// the network) can show another page by setting ZRV_ADVERT_PAGE.
extern const char kAdvertisingPageAddress[];
std::string AdvertisingPageAddress();
