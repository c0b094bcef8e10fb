// Stands in for MessageBoxA/MessageBoxW without owner window (MB_OK and
// MB_OKCANCEL): see message_box.h for where a box goes.
#include "platform/message_box.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/gtk_main_context.h"
#include "platform/message_box_log.h"

namespace platform {
namespace {

// Guards g_recorder and g_presenter. ShowMessageBox copies the presenter while holding it and
// calls the copy after releasing it, so a presenter may itself show a box or replace the presenter
// without deadlocking.
std::mutex g_routing_mutex;
// The innermost live recorder. Each recorder keeps the one before it in previous_ and puts it back
// when destroyed, so recorders must end in the reverse order of their creation.
ScopedMessageBoxRecorder* g_recorder = nullptr;
MessageBoxPresenter g_presenter;

// Only the exact value "cancel" gives Cancel. An unset or empty variable, or any other value such
// as "CANCEL", answers OK.
MessageBoxAnswer LoggedAnswer() {
  const char* answer = std::getenv(kMessageBoxAnswerVariable);
  return answer && std::strcmp(answer, "cancel") == 0 ? MessageBoxAnswer::kCancel
                                                        : MessageBoxAnswer::kOk;
}

// GTK needs valid UTF-8, so invalid sequences are replaced. The copy is read as a C string and
// ends at the first NUL byte.
std::string ValidUtf8(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

// Where a box goes when it cannot be shown: nobody answers it.
MessageBoxAnswer PrintToStandardError(const std::string& caption, const std::string& text) {
  std::cerr << caption << '\n' << text << std::endl;
  return MessageBoxAnswer::kNone;
}

MessageBoxAnswer RunGtkDialog(const std::string& caption, const std::string& text,
                              MessageBoxButtons buttons) {
  // "%s" keeps any percent signs in the text from being taken as format directives.
  GtkWidget* dialog = gtk_message_dialog_new(
      nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
      buttons == MessageBoxButtons::kOkCancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
      ValidUtf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), ValidUtf8(caption).c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // Enter answers OK, as the first button of a Windows box is its default.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK))
    gtk_widget_grab_focus(ok);
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // With an OK button alone, every response, Escape and closing included, counts as OK.
  if (buttons == MessageBoxButtons::kOk) return MessageBoxAnswer::kOk;
  // Escape and the window's close button count as Cancel, as on Windows.
  return response == GTK_RESPONSE_OK ? MessageBoxAnswer::kOk : MessageBoxAnswer::kCancel;
}

MessageBoxAnswer ShowOnDisplayOrStandardError(const std::string& caption,
                                              const std::string& text,
                                              MessageBoxButtons buttons) {
  if (EnsureGtkDisplay()) {
    MessageBoxAnswer answer = MessageBoxAnswer::kNone;
    // Blocks this thread until the dialog on the context owner's thread has been answered and
    // destroyed.
    RunOnGtkMainContext([&] { answer = RunGtkDialog(caption, text, buttons); });
    return answer;
  }
  return PrintToStandardError(caption, text);
}

}  // namespace

// Routing order: an active recorder first, then a set presenter, then the log file named by the
// variable, then a GTK dialog, and last standard error.
MessageBoxAnswer ShowMessageBox(const std::string& caption, const std::string& text,
                                MessageBoxButtons buttons) {
  MessageBoxPresenter presenter;
  {
    std::lock_guard<std::mutex> lock(g_routing_mutex);
    if (g_recorder) return g_recorder->Record({caption, text, buttons});
    presenter = g_presenter;
  }
  if (presenter) return presenter(caption, text, buttons);
  // A set but empty variable counts as unset.
  if (const char* log = std::getenv(kMessageBoxLogVariable); log && *log) {
    if (AppendMessageBoxRecord(log, {caption, text, buttons})) return LoggedAnswer();
    std::cerr << "cannot append to " << log << '\n';
    // Falls through to standard error so that the box is not lost.
    return PrintToStandardError(caption, text);
  }
  return ShowOnDisplayOrStandardError(caption, text, buttons);
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  std::lock_guard<std::mutex> lock(g_routing_mutex);
  g_presenter = std::move(presenter);
}

ScopedMessageBoxRecorder::ScopedMessageBoxRecorder(MessageBoxAnswer answer) : answer_(answer) {
  std::lock_guard<std::mutex> lock(g_routing_mutex);
  previous_ = g_recorder;
  g_recorder = this;
}

ScopedMessageBoxRecorder::~ScopedMessageBoxRecorder() {
  std::lock_guard<std::mutex> lock(g_routing_mutex);
  g_recorder = previous_;
}

std::vector<MessageBoxRecord> ScopedMessageBoxRecorder::Records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

void ScopedMessageBoxRecorder::SetAnswer(MessageBoxAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answer_ = answer;
}

// Runs while ShowMessageBox still holds g_routing_mutex, so the locks are always taken in the same
// order: g_routing_mutex, then mutex_.
MessageBoxAnswer ScopedMessageBoxRecorder::Record(MessageBoxRecord record) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(std::move(record));
  return answer_;
}

}  // namespace platform
