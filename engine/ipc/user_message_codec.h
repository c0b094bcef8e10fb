// How a process message travels as a WebKit user message: its name and its
// typed argument list packed into one GVariant. Both WebKit-facing sides (the
// browser view and the web-process extension) link this; the rest of the engine
// stays free of GLib.
#pragma once

#include <glib.h>

#include "engine/common/process_message.h"

namespace engine {

// The user-message name under which every process message travels. Pages can
// only name the process message, never the user message, so the engine's own
// user messages (kMessageBoxUserMessage) cannot be sent from a page.
inline constexpr char kProcessMessageUserMessage[] = "brelt.process-message";
// A message box raised in the renderer, shown by the browser process; its
// parameters and reply are those of engine/ipc/message_box_relay.h.
inline constexpr char kMessageBoxUserMessage[] = "brelt.message-box";
// A message of the page's console, "(ssi)": text, source and line.
inline constexpr char kConsoleUserMessage[] = "brelt.console-message";
// Sent by the browser before it asks a page to close, no parameters: the web
// process replies once it has handled every message sent before it.
inline constexpr char kHandledUpToHereUserMessage[] = "brelt.handled-up-to-here";
// Whether the page's focus is in an editable field, "b".
inline constexpr char kEditableFocusUserMessage[] = "brelt.editable-focus";

// "av": bool "b", int "i", double "d", string "s", nested list "av", null "()".
// Null when the list is deeper or larger than one message may carry
// (kMaxMessageListDepth, kMaxMessageEntries).
GVariant* ListToVariant(const CefListValue& list);
// Entries of any other GVariant type arrive as null. Null for a list deeper or
// larger than a message may carry (refused before it is read whole) or not in
// GVariant's normal form.
CefRefPtr<CefListValue> ListFromVariant(GVariant* variant);

// "(sav)": the name and the arguments. Both return a floating reference; null
// when the arguments do not fit in a message.
GVariant* ProcessMessageToVariant(const CefProcessMessage& message);
// Null when the variant is not of the type "(sav)" in normal form or its
// arguments are more than a message may carry.
CefRefPtr<CefProcessMessage> ProcessMessageFromVariant(GVariant* variant);

}  // namespace engine
