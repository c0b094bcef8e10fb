// The file chooser behind CefBrowserHost::RunFileDialog.
#include "engine/browser/file_dialog.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/browser/browser_view.h"

namespace {

// Travels as a raw pointer through GTK callbacks and is owned again by a unique_ptr on each side;
// `paths` collects the answer, empty meaning cancelled.
struct Request {
  CefRefPtr<CefBrowserHost> host;
  CefRefPtr<CefRunFileDialogCallback> callback;
  cef_file_dialog_mode_t mode;
  std::vector<CefString> paths;
};

// The mode names of the log; any mode other than the two named ones logs as "open".
const char* ModeName(cef_file_dialog_mode_t mode) {
  switch (mode) {
    case FILE_DIALOG_OPEN_MULTIPLE:
      return "open-multiple";
    case FILE_DIALOG_SAVE:
      return "save";
    default:
      return "open";
  }
}

// Does nothing when the variable is unset or empty. Only the first path is logged, so an
// open-multiple answer with two files shows just the first.
void LogDialog(const Request& request) {
  const char* log = std::getenv("BRELT_FILE_DIALOG_LOG");
  if (!log || !*log) return;
  // Only tests read this log; a line that cannot be written shows there as a missing line.
  std::ofstream out(log, std::ios::app | std::ios::binary);
  out << ModeName(request.mode) << '\t' << (request.paths.empty() ? "cancel" : request.paths[0].ToString()) << '\n';
}

// Dismissal always reaches the callback after RunFileDialog has returned, as
// a dialog that the user answers does.
void Dismiss(std::unique_ptr<Request> request) {
  // The idle source receives the released Request; the lambda wraps it again so it is freed once
  // the callback has returned.
  g_idle_add(
      [](gpointer data) -> gboolean {
        std::unique_ptr<Request> held(static_cast<Request*>(data));
        LogDialog(*held);
        // Without a callback the dismissal is still logged.
        if (held->callback) held->callback->OnFileDialogDismissed(held->host, held->paths);
        return G_SOURCE_REMOVE;
      },
      request.release());
}

// The seam of the tests: the next answer from BRELT_FILE_DIALOG_ANSWERS.
bool AnswerFromEnvironment(Request& request, const CefString& default_file_name) {
  // Unset means a real chooser; set but empty means every dialog cancels, since there are no
  // lines.
  const char* answers = std::getenv("BRELT_FILE_DIALOG_ANSWERS");
  if (!answers) return false;
  // Shared by every dialog of the process and advanced on each one; with the lines "cancel" and
  // "/tmp/a", the dialogs answer cancel, /tmp/a, /tmp/a and so on.
  static size_t next = 0;
  std::vector<std::string> lines;
  std::istringstream in(answers);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string answer = lines.empty() ? "cancel" : lines[std::min(next++, lines.size() - 1)];
  if (answer == "accept") {
    // "accept" without a default file name leaves `paths` empty, which the callback sees as a
    // cancel.
    if (!default_file_name.empty()) request.paths.push_back(default_file_name);
  } else if (answer != "cancel") {
    request.paths.push_back(answer);
  }
  return true;
}

void OnResponse(GtkDialog* dialog, gint response, gpointer data) {
  // Takes back ownership from the signal's user data; any response other than accept, such as
  // closing the window, leaves `paths` empty.
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  if (response == GTK_RESPONSE_ACCEPT) {
    // The list and its strings are newly allocated, so each string is freed after being copied and
    // the list after the loop.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item; item = item->next) {
      request->paths.emplace_back(static_cast<const char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  Dismiss(std::move(request));
}

// An entry starting with a dot becomes a name pattern, anything else a MIME type; {".png",
// "image/jpeg"} gives one filter "*.png" plus image/jpeg, labelled ".png, image/jpeg", followed by
// "All files".
void AddFilter(GtkFileChooser* chooser, const std::vector<CefString>& accept_types) {
  if (accept_types.empty()) return;
  GtkFileFilter* filter = gtk_file_filter_new();
  std::string label;
  for (const CefString& type : accept_types) {
    const std::string text = type.ToString();
    // Empty entries are skipped for both the filter and its label.
    if (text.empty()) continue;
    if (text[0] == '.') {
      gtk_file_filter_add_pattern(filter, ("*" + text).c_str());
    } else {
      gtk_file_filter_add_mime_type(filter, text.c_str());
    }
    label += (label.empty() ? "" : ", ") + text;
  }
  gtk_file_filter_set_name(filter, label.c_str());
  gtk_file_chooser_add_filter(chooser, filter);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_filter_set_name(all, "All files");
  gtk_file_chooser_add_filter(chooser, all);
}

// A proposed full path opens its folder and proposes its name.
void ProposeName(GtkFileChooser* chooser, const std::string& proposed) {
  if (proposed.empty()) return;
  const std::string::size_type slash = proposed.rfind('/');
  if (slash == std::string::npos) {
    gtk_file_chooser_set_current_name(chooser, proposed.c_str());
    return;
  }
  gtk_file_chooser_set_current_folder(chooser, slash == 0 ? "/" : proposed.substr(0, slash).c_str());
  gtk_file_chooser_set_current_name(chooser, proposed.substr(slash + 1).c_str());
}

void ShowChooser(std::unique_ptr<Request> request, const CefString& title, const CefString& default_file_name,
                 const std::vector<CefString>& accept_types) {
  const bool save = request->mode == FILE_DIALOG_SAVE;
  const std::string caption = !title.empty() ? title.ToString() : save ? "Save File" : "Open File";
  // A browser without a top-level window yields a null parent, and the dialog then has no window
  // over which it stands.
  GtkWindow* parent = engine::GetToplevelWindow(request->host->GetBrowser());
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      caption.c_str(), parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, request->mode == FILE_DIALOG_OPEN_MULTIPLE);
  if (save) {
    // Only save dialogs ask before replacing an existing file.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    ProposeName(chooser, default_file_name.ToString());
  }
  AddFilter(chooser, accept_types);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // The Request goes to the handler and OnResponse takes it back, so it lives exactly as long as
  // the dialog awaits an answer.
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), request.release());
  gtk_widget_show(dialog);
}

}  // namespace

namespace engine {

void ShowFileDialog(CefRefPtr<CefBrowserHost> host, cef_file_dialog_mode_t mode, const CefString& title,
                    const CefString& default_file_name, const std::vector<CefString>& accept_types,
                    CefRefPtr<CefRunFileDialogCallback> callback) {
  // The Request is built first so both paths, environment or chooser, end in Dismiss.
  auto request = std::make_unique<Request>(Request{host, std::move(callback), mode, {}});
  // An answer from the environment skips the chooser entirely, so the title and accept types go
  // unused.
  if (AnswerFromEnvironment(*request, default_file_name)) {
    Dismiss(std::move(request));
    return;
  }
  ShowChooser(std::move(request), title, default_file_name, accept_types);
}

}  // namespace engine
