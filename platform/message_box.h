// Message boxes: the stand-in for the Win32 MessageBoxA/MessageBoxW calls
// without owner window. With a display, a modal GTK dialog shows the caption
// as its title and the text; without one, caption and text go to standard
// error. A box may be raised from any thread and blocks that thread only.
//
// Where a box goes, first match wins:
//   1. a ScopedMessageBoxRecorder alive in this process (unit tests);
//   2. the presenter set with SetMessageBoxPresenter (the renderer hands its
//      boxes to the browser process);
//   3. the environment variable BRELT_MESSAGE_BOX_LOG: the box is appended as
//      one record to that file and answered with BRELT_MESSAGE_BOX_ANSWER
//      ("ok", the default, or "cancel"); nothing is shown (end-to-end tests);
//   4. a GTK dialog when a display can be opened;
//   5. standard error, answered with MessageBoxAnswer::kNone.
//
// Record format of BRELT_MESSAGE_BOX_LOG: one line per box,
//   <buttons> TAB <caption> TAB <text> LF
// where <buttons> is "ok" or "okcancel", and inside caption and text a
// backslash is written "\\", a line feed "\n", a carriage return "\r" and a
// tab "\t". Each record is one append, so several processes may share a file.
// platform/message_box_log.h reads such a file back.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class MessageBoxButtons { kOk, kOkCancel };

// kNone: no box could be shown, so nobody answered.
enum class MessageBoxAnswer { kOk, kCancel, kNone };

// Caption and text are UTF-8. Returns the user's answer.
MessageBoxAnswer ShowMessageBox(const std::string& caption, const std::string& text,
                                MessageBoxButtons buttons = MessageBoxButtons::kOk);

using MessageBoxPresenter = std::function<MessageBoxAnswer(
    const std::string& caption, const std::string& text, MessageBoxButtons buttons)>;

// Sets the process's presenter; an empty function removes it.
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

struct MessageBoxRecord {
  std::string caption;
  std::string text;
  MessageBoxButtons buttons = MessageBoxButtons::kOk;

  friend bool operator==(const MessageBoxRecord& a, const MessageBoxRecord& b) {
    return a.caption == b.caption && a.text == b.text && a.buttons == b.buttons;
  }
};

// While alive, every box of the process (from any thread) is recorded in
// order and answered with `answer` instead of being shown. Recorders nest:
// the newest one records, and the previous one is back when it ends.
class ScopedMessageBoxRecorder {
 public:
  explicit ScopedMessageBoxRecorder(MessageBoxAnswer answer = MessageBoxAnswer::kOk);
  ~ScopedMessageBoxRecorder();
  ScopedMessageBoxRecorder(const ScopedMessageBoxRecorder&) = delete;
  ScopedMessageBoxRecorder& operator=(const ScopedMessageBoxRecorder&) = delete;

  std::vector<MessageBoxRecord> Records() const;
  void SetAnswer(MessageBoxAnswer answer);

  // Used by ShowMessageBox.
  MessageBoxAnswer Record(MessageBoxRecord record);

 private:
  mutable std::mutex mutex_;
  std::vector<MessageBoxRecord> records_;
  MessageBoxAnswer answer_;
  ScopedMessageBoxRecorder* previous_;
};

}  // namespace platform
