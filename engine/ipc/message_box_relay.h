// Message boxes of the web process, shown by the browser process (where the
// windows are). The renderer side packs a box into a user message and waits
// for the answer; the browser side shows it and packs the answer. The
// WebKit calls that carry the two messages are the callers' part.
#pragma once

#include <glib.h>

#include <functional>
#include <string>

#include "platform/message_box.h"

namespace engine {

// The parameters of the box message, "(ssi)": caption, text and buttons.
GVariant* MessageBoxToVariant(const std::string& caption, const std::string& text,
                              platform::MessageBoxButtons buttons);

// Browser side: shows the box that `parameters` describe and answers the
// reply's parameters, "i". A box message of another shape shows nothing and
// answers kNone.
GVariant* ShowMessageBoxOf(GVariant* parameters);

// The answer in a reply's parameters; kNone for anything unexpected.
platform::MessageBoxAnswer AnswerOf(GVariant* reply_parameters);

// Renderer side. `send` runs on the main thread (the thread that called
// RelayMessageBoxesFromThisThread) and must, then or later on that thread,
// call the function it is given with the answer exactly once. The caller
// waits for that answer: on the main thread in a nested main loop, as a modal
// box waits, so the page's other work goes on; on any other thread blocked.
using AnswerSink = std::function<void(platform::MessageBoxAnswer)>;
platform::MessageBoxAnswer WaitForAnswer(const std::function<void(AnswerSink)>& send);

// Makes the calling thread the main thread of WaitForAnswer.
void RelayMessageBoxesFromThisThread();

}  // namespace engine
