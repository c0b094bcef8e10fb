// Conversions between JavaScript arrays and the typed lists of process
// messages, as the message API uses them. Renderer thread only.
#pragma once

#include "engine/common/ref_counted.h"
#include "engine/common/values.h"
#include "engine/renderer/v8_value.h"

// Arrays become nested lists; strings, bools, 32-bit integers and other
// numbers keep their type; anything else (undefined, null, objects,
// functions) becomes a null entry. False, with the list left part-filled,
// when the array is more than one message may carry: nested deeper than
// engine::kMaxMessageListDepth (a cyclic array is deeper than any) or more
// than engine::kMaxMessageEntries entries in all.
bool ListFromV8Array(CefRefPtr<CefV8Value> array, CefRefPtr<CefListValue> list);
bool ListItemFromV8Value(CefRefPtr<CefListValue> list, int index, CefRefPtr<CefV8Value> value);

// Lists become arrays (of the list's size, recursively); null and the entry
// types that lists here never hold become JavaScript null.
void V8ArrayFromList(CefRefPtr<CefListValue> list, CefRefPtr<CefV8Value> array);
void V8ValueFromListItem(CefRefPtr<CefV8Value> array, int index, CefRefPtr<CefListValue> list);
