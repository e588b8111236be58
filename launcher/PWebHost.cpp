/*
 * Holds the launcher's single page host: CreateWebHost makes it with a reference count of one,
 * Create swaps in a fresh page view and points it at the advertising page, and Release deletes the
 * object once the count drops to zero.
 */
#include "launcher/PWebHost.h"

#include <cstdlib>

#include "platform/web/WebView.h"

CPWebHost* g_pWebHost = nullptr;

const char kAdvertisingPageAddress[] = "http://www.zorvane.example/splash/zorvane/pads.php";

std::string AdvertisingPageAddress() {
  const char* chosen = std::getenv("ZRV_ADVERT_PAGE");
  return chosen && *chosen ? chosen : kAdvertisingPageAddress;
}

long CPRefCounted::Release() {
  if (--m_RefCount > 0) return m_RefCount;
  delete this;
  return 0;
}

CPWebHost* CreateWebHost() {
  return new CPWebHost();
}

CPWebHost::~CPWebHost() = default;

void CPWebHost::Create(web::HWND window) {
  m_hWnd = window;
  // The old view is destroyed before the new one is made for the same window.
  m_pControl.reset();
  m_pControl = web::WebView::Create(window);
  g_WebPageAddress = AdvertisingPageAddress();
  if (m_pControl) m_pControl->Navigate(g_WebPageAddress);
}

long CPWebHost::OnEvent(int code, uintptr_t, uintptr_t, uintptr_t) {
  switch (code) {
    case 1:
      Create(nullptr);
      return 1;
    case 2:
      CloseControl();
      web::PostQuitMessage(0);
      return 1;
    default:
      return 0;
  }
}

void CPWebHost::CloseControl() {
  m_pControl.reset();
}

std::string CPWebHost::GetControlAddress() const {
  return m_pControl ? m_pControl->Address() : std::string();
}
