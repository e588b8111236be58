#include "platform/web/WebView.h"

#include <webkit2/webkit2.h>

#include <cstdio>

#include "platform/web/NativeWindow.h"

namespace web {

struct WebView::Impl {
  GtkWidget* view = nullptr;  // one reference of ours, whatever GTK holds
};

WebView::WebView(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<WebView> WebView::Create(HWND area) {
  GtkWidget* parent = NativeWidget(area);
  if (!parent || !GTK_IS_EVENT_BOX(parent) || gtk_bin_get_child(GTK_BIN(parent))) {
    std::fprintf(stderr,
                 "WebView: cannot place a web page here: not an empty black area of a running dialog\n");
    return nullptr;
  }
  GtkWidget* view = webkit_web_view_new();
  if (!view) {
    std::fprintf(stderr, "WebView: the browser engine cannot make a view\n");
    return nullptr;
  }
  g_object_ref_sink(view);
  gtk_container_add(GTK_CONTAINER(parent), view);
  gtk_widget_show(view);
  auto impl = std::make_unique<Impl>();
  impl->view = view;
  return std::unique_ptr<WebView>(new WebView(std::move(impl)));
}

WebView::~WebView() {
  GtkWidget* view = impl_->view;
  // While its dialog runs the view is taken out of it; after the dialog has
  // ended it went with it, and only our reference is left to drop.
  if (gtk_widget_get_parent(view)) gtk_widget_destroy(view);
  g_object_unref(view);
}

bool WebView::Navigate(std::string_view address) {
  std::string text(address);
  if (text.empty() || text.find('\0') != std::string::npos || !g_utf8_validate(text.c_str(), -1, nullptr)) {
    std::fprintf(stderr, "WebView: \"%s\" is not an address\n", text.c_str());
    return false;
  }
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(impl_->view), text.c_str());
  return true;
}

std::string WebView::Address() const {
  const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(impl_->view));
  return uri ? uri : "";
}

}  // namespace web
