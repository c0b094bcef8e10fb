// Typed value lists of process messages.
#include "engine/common/values.h"

// The constructor is private, so lists come only from here; the returned CefRefPtr takes the first
// reference.
CefRefPtr<CefListValue> CefListValue::Create() {
  return CefRefPtr<CefListValue>(new CefListValue());
}

// New entries hold std::monostate, the null entry; cutting the tail releases any nested lists
// there.
bool CefListValue::SetSize(size_t size) {
  entries_.resize(size);
  return true;
}

CefValueType CefListValue::GetType(size_t index) const {
  if (index >= entries_.size()) return VTYPE_INVALID;
  // Follows Entry's alternative order: an int entry has index 2 and answers VTYPE_INT.
  static constexpr CefValueType kTypes[] = {VTYPE_NULL, VTYPE_BOOL, VTYPE_INT,
                                            VTYPE_DOUBLE, VTYPE_STRING, VTYPE_LIST};
  return kTypes[entries_[index].index()];
}

namespace {
// Null for an index past the end and for an entry of another type, which gives every getter its
// empty fallback.
template <class T, class Entries>
const T* Find(const Entries& entries, size_t index) {
  return index < entries.size() ? std::get_if<T>(&entries[index]) : nullptr;
}
}  // namespace

bool CefListValue::GetBool(size_t index) const {
  const bool* v = Find<bool>(entries_, index);
  return v ? *v : false;
}

int CefListValue::GetInt(size_t index) const {
  const int* v = Find<int>(entries_, index);
  return v ? *v : 0;
}

double CefListValue::GetDouble(size_t index) const {
  if (const double* v = Find<double>(entries_, index)) return *v;
  if (const int* v = Find<int>(entries_, index)) return *v;
  return 0.0;
}

CefString CefListValue::GetString(size_t index) const {
  const CefString* v = Find<CefString>(entries_, index);
  return v ? *v : CefString();
}

CefRefPtr<CefListValue> CefListValue::GetList(size_t index) const {
  const CefRefPtr<CefListValue>* v = Find<CefRefPtr<CefListValue>>(entries_, index);
  return v ? *v : nullptr;
}

// Put(5, …) on a list of 2 grows it to 6, leaving entries 2 to 4 null.
bool CefListValue::Put(size_t index, Entry entry) {
  if (index >= entries_.size()) entries_.resize(index + 1);
  entries_[index] = std::move(entry);
  return true;
}

bool CefListValue::SetNull(size_t index) { return Put(index, std::monostate()); }
bool CefListValue::SetBool(size_t index, bool value) { return Put(index, value); }
bool CefListValue::SetInt(size_t index, int value) { return Put(index, value); }
bool CefListValue::SetDouble(size_t index, double value) { return Put(index, value); }
bool CefListValue::SetString(size_t index, const CefString& value) { return Put(index, value); }

// Storing an empty list as null keeps every VTYPE_LIST entry non-null, which Copy relies on.
bool CefListValue::SetList(size_t index, CefRefPtr<CefListValue> value) {
  if (!value) return SetNull(index);
  return Put(index, std::move(value));
}

CefRefPtr<CefListValue> CefListValue::Copy() const {
  CefRefPtr<CefListValue> copy = Create();
  copy->entries_ = entries_;
  // The vector copy shares each nested list; replacing each with its own recursive copy leaves the
  // result sharing none.
  for (Entry& entry : copy->entries_) {
    if (auto* list = std::get_if<CefRefPtr<CefListValue>>(&entry)) *list = (*list)->Copy();
  }
  return copy;
}
