// Typed value lists, as process messages carry them between the browser and
// its renderers: bool, int, double, string, null and nested lists.
#pragma once

#include <variant>
#include <vector>

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

enum CefValueType {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
};

class CefListValue : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefListValue> Create();

  bool IsValid() const { return true; }
  size_t GetSize() const { return entries_.size(); }
  // Grows with null entries or cuts off the tail.
  bool SetSize(size_t size);

  // VTYPE_INVALID for an index past the end.
  CefValueType GetType(size_t index) const;

  // A getter of the wrong type answers the type's empty value; GetDouble also
  // reads an int, as a number is a number.
  bool GetBool(size_t index) const;
  int GetInt(size_t index) const;
  double GetDouble(size_t index) const;
  CefString GetString(size_t index) const;
  CefRefPtr<CefListValue> GetList(size_t index) const;

  // Setting past the end grows the list with null entries.
  bool SetNull(size_t index);
  bool SetBool(size_t index, bool value);
  bool SetInt(size_t index, int value);
  bool SetDouble(size_t index, double value);
  bool SetString(size_t index, const CefString& value);
  bool SetList(size_t index, CefRefPtr<CefListValue> value);

  // A deep copy: nested lists are copied too.
  CefRefPtr<CefListValue> Copy() const;

 private:
  using Entry = std::variant<std::monostate, bool, int, double, CefString, CefRefPtr<CefListValue>>;
  CefListValue() = default;
  bool Put(size_t index, Entry entry);

  std::vector<Entry> entries_;
  IMPLEMENT_REFCOUNTING(CefListValue);
};
