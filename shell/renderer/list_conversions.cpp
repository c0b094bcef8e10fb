// JavaScript arrays to and from typed lists.
#include "shell/renderer/list_conversions.h"

#include "engine/common/process_message.h"

namespace {

// One conversion of an array into a message's list: how deep it is now and how
// many entries it has made, so that a cyclic, very deep or very large array
// stops as soon as it no longer fits in a message.
struct ArrayWalk {
  int depth = 0;
  size_t entries = 0;
};

bool FillFromArray(ArrayWalk& walk, CefRefPtr<CefV8Value> array, CefRefPtr<CefListValue> list);

bool StoreItem(ArrayWalk& walk, CefRefPtr<CefListValue> list, int index, CefRefPtr<CefV8Value> value) {
  const size_t at = static_cast<size_t>(index);
  if (!value) return true;
  if (value->IsArray()) {
    CefRefPtr<CefListValue> nested = CefListValue::Create();
    if (!FillFromArray(walk, value, nested)) return false;
    list->SetList(at, nested);
  } else if (value->IsString()) {
    list->SetString(at, value->GetStringValue());
  } else if (value->IsBool()) {
    list->SetBool(at, value->GetBoolValue());
  } else if (value->IsInt()) {
    list->SetInt(at, value->GetIntValue());
  } else if (value->IsDouble()) {
    list->SetDouble(at, value->GetDoubleValue());
  }
  return true;
}

bool FillFromArray(ArrayWalk& walk, CefRefPtr<CefV8Value> array, CefRefPtr<CefListValue> list) {
  const int count = array->GetArrayLength();
  // The length is looked at before anything is made: a sparse array may claim
  // millions of entries that it does not hold. A length past 2^31 comes back
  // negative and is far too long, whatever the count so far.
  if (count < 0) return false;
  walk.entries += static_cast<size_t>(count);
  if (++walk.depth > engine::kMaxMessageListDepth || walk.entries > engine::kMaxMessageEntries) return false;
  if (count > 0) list->SetSize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (!StoreItem(walk, list, i, array->GetValue(i))) return false;
  }
  --walk.depth;
  return true;
}

}  // namespace

bool ListFromV8Array(CefRefPtr<CefV8Value> array, CefRefPtr<CefListValue> list) {
  ArrayWalk walk;
  return FillFromArray(walk, array, list);
}

bool ListItemFromV8Value(CefRefPtr<CefListValue> list, int index, CefRefPtr<CefV8Value> value) {
  ArrayWalk walk;
  walk.entries = 1;
  // The item sits in a list of its own: its arrays start one level down.
  walk.depth = 1;
  return StoreItem(walk, list, index, value);
}

void V8ArrayFromList(CefRefPtr<CefListValue> list, CefRefPtr<CefV8Value> array) {
  const int count = static_cast<int>(list->GetSize());
  for (int i = 0; i < count; ++i) V8ValueFromListItem(array, i, list);
}

void V8ValueFromListItem(CefRefPtr<CefV8Value> array, int index, CefRefPtr<CefListValue> list) {
  const size_t at = static_cast<size_t>(index);
  CefRefPtr<CefV8Value> value;
  switch (list->GetType(at)) {
    case VTYPE_BOOL:
      value = CefV8Value::CreateBool(list->GetBool(at));
      break;
    case VTYPE_INT:
      value = CefV8Value::CreateInt(list->GetInt(at));
      break;
    case VTYPE_DOUBLE:
      value = CefV8Value::CreateDouble(list->GetDouble(at));
      break;
    case VTYPE_STRING:
      value = CefV8Value::CreateString(list->GetString(at));
      break;
    case VTYPE_LIST: {
      CefRefPtr<CefListValue> nested = list->GetList(at);
      value = CefV8Value::CreateArray(static_cast<int>(nested->GetSize()));
      V8ArrayFromList(nested, value);
      break;
    }
    default:
      value = CefV8Value::CreateNull();
      break;
  }
  array->SetValue(index, value);
}
