/*
 * Runs Windows-style modal dialogs on GTK. A DialogTemplate becomes a top-level GtkWindow whose
 * items sit in a GtkFixed at pixel positions scaled from dialog units. Each dialog and control is
 * a Window record that serves as its HWND: the Live set lets every entry point reject handles that
 * are gone, and serials let a posted message skip a later window at the same address.
 * DialogBoxIndirectParam sends WM_INITDIALOG, then runs a nested GMainLoop until EndDialog or
 * PostQuitMessage ends it. Button clicks and window closing reach the dialog procedure as
 * WM_COMMAND and WM_CLOSE through SendMessage.
 */
#include "platform/web/Dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/web/NativeWindow.h"

namespace web {

// One record for both dialogs and controls. Controls are owned by their dialog's items; the dialog
// is owned by DialogBoxIndirectParam for the length of the call.
struct Window {
  uint64_t serial = 0;  // tells a window from a later one at the same address
  GtkWidget* widget = nullptr;
  Window* dialog = nullptr;  // the dialog it belongs to; itself for a dialog
  bool isDialog = false;
  DialogItemKind kind = DialogItemKind::Button;
  int id = 0;
  // A dialog's rect includes its border on every side.
  RECT rect;  // a dialog's on the screen, a control's in the client area
  std::string text;

  // Dialogs only.
  DLGPROC procedure = nullptr;
  // What DialogBoxIndirectParam returns.
  INT_PTR result = 0;
  // Checked after WM_INITDIALOG, so a dialog ended there is never shown.
  bool ended = false;
  // Non-null only while the modal loop runs.
  GMainLoop* loop = nullptr;
  // Pixels on each side: 1 or 0.
  int border = 0;
  // Dialog base units in pixels; 1 until MeasureBaseUnits runs.
  int baseX = 1;
  int baseY = 1;
  GtkWidget* client = nullptr;
  // The container in which controls are placed at absolute client positions.
  GtkWidget* fixed = nullptr;
  std::vector<std::unique_ptr<Window>> items;
};

namespace {

// Addresses of the windows that exist now. Entries are removed before a window is destroyed, so
// any handle not found here is stale.
std::unordered_set<const Window*>& Live() {
  static std::unordered_set<const Window*> live;
  return live;
}

// Dialogs whose modal loop runs, the innermost last.
std::vector<Window*>& Running() {
  static std::vector<Window*> running;
  return running;
}

// Null for null, unknown or destroyed handles.
Window* Checked(HWND window) {
  return window && Live().count(window) ? window : nullptr;
}

// Starts at 1 and counts up for every dialog and control made.
uint64_t NextSerial() {
  static uint64_t serial = 0;
  return ++serial;
}

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  // For example, MulDiv(7, 6, 4): 42 / 4 gives 10 remainder 2, and 2*2 >= 4, so 11. MulDiv(-7, 6,
  // 4) gives -11. A zero divisor gives 0.
  int64_t product = static_cast<int64_t>(a) * b;
  int64_t quotient = product / c;
  int64_t remainder = product % c;
  if (2 * (remainder < 0 ? -remainder : remainder) >= (c < 0 ? -c : c))
    quotient += ((product < 0) != (c < 0)) ? -1 : 1;
  return static_cast<int>(quotient);
}

// Texts of this system are Windows-1251; GTK shows UTF-8.
std::string ToUtf8(const std::string& text) {
  gsize written = 0;
  gchar* converted = g_convert(text.c_str(), static_cast<gssize>(text.size()), "UTF-8", "WINDOWS-1251",
                               nullptr, &written, nullptr);
  // When the conversion fails, the bytes are read as UTF-8 with invalid sequences replaced, so
  // some text still shows.
  if (!converted) {
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
  }
  std::string out(converted, written);
  g_free(converted);
  return out;
}

// Only a dialog (its title) and buttons show their text; other controls keep it without showing
// it.
void ShowText(Window* window) {
  if (window->isDialog) {
    gtk_window_set_title(GTK_WINDOW(window->widget), ToUtf8(window->text).c_str());
  } else if (window->kind == DialogItemKind::Button) {
    gtk_button_set_label(GTK_BUTTON(window->widget), ToUtf8(window->text).c_str());
    // The label gives way to the button's size instead of widening it.
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(window->widget)); label && GTK_IS_LABEL(label)) {
      gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
      gtk_widget_show(label);
    }
  }
}

// Drops the characters that could end the quoted name or the CSS rule, so a face name cannot break
// the generated stylesheet. A null face gives an empty name.
std::string CssFontFamily(const char* face) {
  std::string out;
  for (const char* p = face ? face : ""; *p; ++p)
    if (*p != '"' && *p != '\\' && *p != ';' && *p != '}' && *p != '{') out.push_back(*p);
  return out;
}

// The look of one dialog: its frame, font, flat buttons and black areas.
GtkCssProvider* MakeStyle(const std::string& name, const DialogTemplate& dialog) {
  std::string css;
  // Rules are scoped to this dialog's widget name, because the provider is added for the whole
  // screen.
  const std::string scope = "#" + name;
  css += scope + " { background-color: #000000; }\n";
  css += scope + ", " + scope + " * { font-family: \"" + CssFontFamily(dialog.fontFace) +
         "\", sans-serif; font-size: " + std::to_string(dialog.pointSize > 0 ? dialog.pointSize : 8) +
         "pt; }\n";
  css += scope + " .zrv-client { background-color: @theme_bg_color; }\n";
  css += scope +
         " button { padding: 0px 2px; min-height: 0px; min-width: 0px; border-radius: 0px; "
         "box-shadow: none; }\n";
  css += scope + " .zrv-blackrect { background-color: #000000; }\n";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  // Applies screen-wide until DialogBoxIndirectParam removes it when the dialog ends.
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return provider;
}

// The dialog font's base units, measured as the Windows dialog manager does:
// the average width of the 52 letters, rounded, and the line height.
void MeasureBaseUnits(Window* dialog) {
  // Uses the client's font, so the client must exist and be styled first.
  PangoLayout* layout =
      gtk_widget_create_pango_layout(dialog->client, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  // width / 26 is twice the average letter width, so adding 1 and halving rounds it. For example,
  // 338 pixels gives 13 + 1 = 14, and 14 / 2 = 7.
  dialog->baseX = width > 0 ? (width / 26 + 1) / 2 : 1;
  dialog->baseY = height > 0 ? height : 1;
}

// A horizontal unit is baseX / 4 pixels and a vertical unit is baseY / 8. For example, with baseX
// 6, x = 10 gives 15. The right edge adds the rounded width to the rounded left edge.
RECT ToPixels(const Window* dialog, int x, int y, int cx, int cy) {
  RECT r;
  r.left = MulDiv(x, dialog->baseX, 4);
  r.top = MulDiv(y, dialog->baseY, 8);
  r.right = r.left + MulDiv(cx, dialog->baseX, 4);
  r.bottom = r.top + MulDiv(cy, dialog->baseY, 8);
  return r;
}

// The control is checked against Live, so a signal from a destroyed control does nothing. The
// dialog receives WM_COMMAND synchronously, with the id in the low word, BN_CLICKED in the high
// word and the control in lParam.
void OnButtonClicked(GtkButton*, gpointer data) {
  Window* control = Checked(static_cast<Window*>(data));
  if (!control) return;
  SendMessage(control->dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->id), BN_CLICKED),
              reinterpret_cast<LPARAM>(control));
}

// Returning TRUE keeps GTK from destroying the window; WM_CLOSE goes to the procedure, which may
// end the dialog or not.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  if (Window* dialog = Checked(static_cast<Window*>(data))) SendMessage(dialog, WM_CLOSE, 0, 0);
  return TRUE;  // the procedure decides; the window stays until the dialog ends
}

// Needs the dialog's base units measured and its GtkFixed made. Items that are not buttons become
// event boxes painted black. An item that is not visible stays hidden, because the dialog later
// shows only its own widgets, not its children.
void AddItem(Window* dialog, const DialogItem& item) {
  auto control = std::make_unique<Window>();
  control->serial = NextSerial();
  control->dialog = dialog;
  control->kind = item.kind;
  control->id = item.id;
  control->rect = ToPixels(dialog, item.x, item.y, item.cx, item.cy);
  control->text = item.text ? item.text : "";
  if (item.kind == DialogItemKind::Button) {
    control->widget = gtk_button_new();
    // Only tab-stop buttons can take the keyboard focus.
    gtk_widget_set_can_focus(control->widget, item.tabStop);
    g_signal_connect(control->widget, "clicked", G_CALLBACK(OnButtonClicked), control.get());
  } else {
    control->widget = gtk_event_box_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(control->widget), "zrv-blackrect");
  }
  gtk_widget_set_name(control->widget, ("zrv-item-" + std::to_string(item.id)).c_str());
  ShowText(control.get());
  gtk_widget_set_size_request(control->widget, control->rect.right - control->rect.left,
                              control->rect.bottom - control->rect.top);
  gtk_fixed_put(GTK_FIXED(dialog->fixed), control->widget, control->rect.left, control->rect.top);
  gtk_widget_set_sensitive(control->widget, item.enabled);
  if (item.visible) gtk_widget_show(control->widget);
  Live().insert(control.get());
  dialog->items.push_back(std::move(control));
}

// Called during WM_INITDIALOG there is no loop yet; `ended` then keeps the dialog from being
// shown.
void EndLoop(Window* dialog, INT_PTR result) {
  dialog->result = result;
  dialog->ended = true;
  if (dialog->loop) g_main_loop_quit(dialog->loop);
}

// The serial is taken when the message is posted, so delivery can tell whether the same window
// still exists.
struct PostedMessage {
  HWND window;
  uint64_t serial;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Skips the message if the window is gone or its address now belongs to a later window. It runs
// once, and the idle source's destroy notify frees the record.
gboolean DeliverPosted(gpointer data) {
  auto* posted = static_cast<PostedMessage*>(data);
  Window* w = Checked(posted->window);
  if (w && w->serial == posted->serial)
    SendMessage(posted->window, posted->message, posted->wParam, posted->lParam);
  return G_SOURCE_REMOVE;
}

}  // namespace

// gtk_disable_setlocale keeps GTK from changing the process locale. A failed start is tried again
// on each later call.
bool EnsureToolkit() {
  static bool started = false;
  if (started) return true;
  static bool localeKept = false;
  if (!localeKept) {
    gtk_disable_setlocale();
    localeKept = true;
  }
  started = gtk_init_check(nullptr, nullptr);
  return started;
}

GtkWidget* NativeWidget(HWND window) {
  Window* w = Checked(window);
  return w ? w->widget : nullptr;
}

// Returns -1 for an unknown resource id.
INT_PTR DialogBoxParam(int resourceId, HWND owner, DLGPROC procedure, LPARAM parameter) {
  const DialogTemplate* dialog = FindDialogResource(resourceId);
  if (!dialog) {
    std::fprintf(stderr, "Dialog: there is no dialog %d\n", resourceId);
    return -1;
  }
  return DialogBoxIndirectParam(*dialog, owner, procedure, parameter);
}

// Returns -1 without a procedure or a display; otherwise the value passed to EndDialog (0 from
// PostQuitMessage).
INT_PTR DialogBoxIndirectParam(const DialogTemplate& tmpl, HWND owner, DLGPROC procedure, LPARAM parameter) {
  if (!procedure) {
    std::fprintf(stderr, "Dialog: no dialog procedure\n");
    return -1;
  }
  if (!EnsureToolkit()) {
    std::fprintf(stderr, "Dialog: cannot show a dialog: no display (DISPLAY is %s)\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "not set");
    return -1;
  }
  static int dialogs = 0;
  // Each dialog gets its own name, so nested dialogs do not share styles.
  const std::string name = "zrv-dialog-" + std::to_string(++dialogs);
  GtkCssProvider* style = MakeStyle(name, tmpl);

  auto holder = std::make_unique<Window>();
  Window* dialog = holder.get();
  dialog->serial = NextSerial();
  dialog->isDialog = true;
  dialog->dialog = dialog;
  dialog->procedure = procedure;
  dialog->text = tmpl.title ? tmpl.title : "";
  dialog->border = tmpl.border ? 1 : 0;
  dialog->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(dialog->widget);
  gtk_widget_set_name(dialog->widget, name.c_str());
  gtk_window_set_decorated(window, tmpl.caption);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  // Only an owner whose widget is a GtkWindow (a dialog) becomes the parent; a control handle is
  // ignored.
  if (GtkWidget* parent = NativeWidget(owner); parent && GTK_IS_WINDOW(parent)) {
    gtk_window_set_transient_for(window, GTK_WINDOW(parent));
  }
  gtk_container_set_border_width(GTK_CONTAINER(window), static_cast<guint>(dialog->border));
  dialog->client = gtk_event_box_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(dialog->client), "zrv-client");
  gtk_container_add(GTK_CONTAINER(window), dialog->client);
  dialog->fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(dialog->client), dialog->fixed);
  // The dialog is live before WM_INITDIALOG, so the procedure can use its handle.
  Live().insert(dialog);

  // Must precede ToPixels and AddItem, which scale by the base units.
  MeasureBaseUnits(dialog);
  RECT client = ToPixels(dialog, tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
  // For example, a client rect of 0,0,200,100 with a border of 1 gives an outer rect of
  // 0,0,202,102.
  dialog->rect = {client.left, client.top, client.right + 2 * dialog->border,
                  client.bottom + 2 * dialog->border};
  gtk_widget_set_size_request(dialog->client, client.right - client.left, client.bottom - client.top);
  gtk_window_move(window, dialog->rect.left, dialog->rect.top);
  ShowText(dialog);
  // Items are made in template order, so GetDlgItem finds the first item with a given id.
  for (int i = 0; i < tmpl.itemCount; ++i) AddItem(dialog, tmpl.items[i]);
  g_signal_connect(dialog->widget, "delete-event", G_CALLBACK(OnDelete), dialog);

  // Pushed before WM_INITDIALOG, so PostQuitMessage called from there ends this dialog.
  Running().push_back(dialog);
  procedure(dialog, WM_INITDIALOG, 0, parameter);
  if (!dialog->ended) {
    gtk_widget_show(dialog->fixed);
    gtk_widget_show(dialog->client);
    gtk_widget_show(dialog->widget);
    dialog->loop = g_main_loop_new(nullptr, FALSE);
    // A nested loop: outer dialogs and posted messages keep being dispatched while this one runs.
    g_main_loop_run(dialog->loop);
    g_main_loop_unref(dialog->loop);
    dialog->loop = nullptr;
  }
  Running().pop_back();

  const INT_PTR result = dialog->result;
  // Handles leave Live before the widgets are destroyed, so late signals and posted messages see
  // them as stale. The records are freed when the holder goes out of scope.
  for (const auto& item : dialog->items) Live().erase(item.get());
  Live().erase(dialog);
  gtk_widget_destroy(dialog->widget);
  gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style));
  g_object_unref(style);
  // Pushes the window's removal to the display before returning.
  gdk_display_flush(gdk_display_get_default());
  return result;
}

// Accepts only a dialog handle. It ends the modal loop; DialogBoxIndirectParam does the
// destroying.
bool EndDialog(HWND window, INT_PTR result) {
  Window* dialog = Checked(window);
  if (!dialog || !dialog->isDialog) return false;
  EndLoop(dialog, result);
  return true;
}

HWND GetDlgItem(HWND window, int id) {
  Window* dialog = Checked(window);
  if (!dialog || !dialog->isDialog) return nullptr;
  for (const auto& item : dialog->items)
    if (item->id == id) return item.get();
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  Window* control = Checked(window);
  return control && !control->isDialog ? control->id : 0;
}

bool SetWindowText(HWND window, const char* text) {
  Window* w = Checked(window);
  if (!w) return false;
  w->text = text ? text : "";
  ShowText(w);
  return true;
}

// Copies at most size - 1 bytes of the stored text, unconverted, and always ends it with a
// terminator. It returns the count copied, or 0 for a bad handle.
int GetWindowText(HWND window, char* buffer, int size) {
  Window* w = Checked(window);
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  if (!w) return 0;
  const size_t n = std::min(w->text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, w->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

bool GetWindowRect(HWND window, RECT* rect) {
  Window* w = Checked(window);
  if (!w || !rect) return false;
  if (w->isDialog) {
    *rect = w->rect;
  } else {
    // A control's rect is turned into screen coordinates through its dialog. For example, a dialog
    // at (100,50) with a border of 1 puts a control at (10,20) at (111,71).
    const Window* dialog = w->dialog;
    const LONG x = dialog->rect.left + dialog->border;
    const LONG y = dialog->rect.top + dialog->border;
    *rect = {w->rect.left + x, w->rect.top + y, w->rect.right + x, w->rect.bottom + y};
  }
  return true;
}

bool GetClientRect(HWND window, RECT* rect) {
  Window* w = Checked(window);
  if (!w || !rect) return false;
  // A dialog's client area excludes its border on both sides; a control's is its whole size.
  const LONG frame = w->isDialog ? 2 * w->border : 0;
  *rect = {0, 0, w->rect.right - w->rect.left - frame, w->rect.bottom - w->rect.top - frame};
  return true;
}

// Negative sizes become 0. For a dialog, x, y and the size are those of the outer window, and the
// client's requested size is reduced by the border. For a control they are client coordinates.
bool MoveWindow(HWND window, int x, int y, int width, int height, bool /*repaint*/) {
  Window* w = Checked(window);
  if (!w) return false;
  width = std::max(width, 0);
  height = std::max(height, 0);
  w->rect = {x, y, x + width, y + height};
  if (w->isDialog) {
    gtk_window_move(GTK_WINDOW(w->widget), x, y);
    gtk_widget_set_size_request(w->client, std::max(width - 2 * w->border, 0),
                                std::max(height - 2 * w->border, 0));
  } else {
    gtk_fixed_move(GTK_FIXED(w->dialog->fixed), w->widget, x, y);
    gtk_widget_set_size_request(w->widget, width, height);
  }
  return true;
}

bool IsWindowVisible(HWND window) {
  Window* w = Checked(window);
  return w && gtk_widget_is_visible(w->widget);
}

bool IsWindowEnabled(HWND window) {
  Window* w = Checked(window);
  return w && gtk_widget_get_sensitive(w->widget);
}

// Scales each edge on its own, so the right edge is MulDiv(right) rather than left plus a scaled
// width; the result can differ by one pixel from ToPixels.
bool MapDialogRect(HWND window, RECT* rect) {
  Window* dialog = Checked(window);
  if (!dialog || !dialog->isDialog || !rect) return false;
  rect->left = MulDiv(rect->left, dialog->baseX, 4);
  rect->right = MulDiv(rect->right, dialog->baseX, 4);
  rect->top = MulDiv(rect->top, dialog->baseY, 8);
  rect->bottom = MulDiv(rect->bottom, dialog->baseY, 8);
  return true;
}

// Uses the primary monitor, or else the first one. Any index other than the screen width or height
// gives 0.
int GetSystemMetrics(int index) {
  if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
  if (!EnsureToolkit()) return 0;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return 0;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  return index == SM_CXSCREEN ? area.width : area.height;
}

// A dialog's procedure is called synchronously and its result returned. For a control, only
// BM_CLICK on an enabled button does anything: it emits "clicked", which sends WM_COMMAND to the
// dialog. Everything else gives 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Checked(window);
  if (!w) return 0;
  if (w->isDialog) return w->procedure(w, message, wParam, lParam);
  if (message == BM_CLICK && w->kind == DialogItemKind::Button && gtk_widget_get_sensitive(w->widget)) {
    gtk_button_clicked(GTK_BUTTON(w->widget));
  }
  return 0;
}

// Delivered later from the main loop as an idle source at default priority. The record is freed
// through the destroy notify whether or not the message is delivered.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Checked(window);
  if (!w) return false;
  g_idle_add_full(G_PRIORITY_DEFAULT, DeliverPosted, new PostedMessage{w, w->serial, message, wParam, lParam},
                  [](gpointer data) { delete static_cast<PostedMessage*>(data); });
  return true;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

// Ends only the innermost running dialog, with result 0, and drops the exit code. It does nothing
// when no dialog is running.
void PostQuitMessage(int /*exitCode*/) {
  if (Running().empty()) return;
  Window* dialog = Running().back();
  if (!dialog->ended) EndLoop(dialog, 0);
}

}  // namespace web
