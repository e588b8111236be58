// Helpers for tests that look at the GTK widgets behind our dialogs.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace testsupport {

// The widget of that name below (or at) root, or null.
inline GtkWidget* FindWidget(GtkWidget* root, const std::string& name) {
  if (!root) return nullptr;
  if (name == gtk_widget_get_name(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  struct Search {
    const std::string* name;
    GtkWidget* found;
  } search{&name, nullptr};
  gtk_container_forall(
      GTK_CONTAINER(root),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found) s->found = FindWidget(child, *s->name);
      },
      &search);
  return search.found;
}

// The toplevel window of the running dialog, or null.
inline GtkWidget* RunningDialogWindow() {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (g_str_has_prefix(gtk_widget_get_name(w), "zrv-dialog-") && gtk_widget_get_visible(w)) found = w;
  }
  g_list_free(all);
  return found;
}

// Calls `check` from the running loop every 20 ms until it returns true or
// `seconds` have passed; then calls `done` with whether it succeeded.
inline void PollFromLoop(std::function<bool()> check, std::function<void(bool)> done, double seconds = 120) {
  struct Poll {
    std::function<bool()> check;
    std::function<void(bool)> done;
    gint64 deadline;
  };
  auto* poll = new Poll{std::move(check), std::move(done),
                        g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC)};
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Poll*>(data);
        if (p->check()) {
          p->done(true);
          return G_SOURCE_REMOVE;
        }
        if (g_get_monotonic_time() > p->deadline) {
          p->done(false);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      poll, [](gpointer data) { delete static_cast<Poll*>(data); });
}

}  // namespace testsupport
