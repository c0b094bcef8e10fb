// JavaScript arrays to and from typed lists.
#include "shell/renderer/list_conversions.h"

void ListFromV8Array(CefRefPtr<CefV8Value> array, CefRefPtr<CefListValue> list) {
  const int count = array->GetArrayLength();
  if (count == 0) return;
  list->SetSize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ListItemFromV8Value(list, i, array->GetValue(i));
}

void ListItemFromV8Value(CefRefPtr<CefListValue> list, int index, CefRefPtr<CefV8Value> value) {
  const size_t at = static_cast<size_t>(index);
  if (!value) return;
  if (value->IsArray()) {
    CefRefPtr<CefListValue> nested = CefListValue::Create();
    ListFromV8Array(value, nested);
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
