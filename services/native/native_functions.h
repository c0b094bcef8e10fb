// The one table of the fourteen functions of `brelt`: each name with its
// body and its place in the order in which the functions are made. The
// table itself is in member order, the order in which the page enumerates
// the members of `brelt`.
#pragma once

#include <cstddef>
#include <string>

#include "services/native/native_function.h"

struct NativeFunction {
  const char* name;
  std::size_t creation_rank;  // 0 for the function made first
  NativeBody body;
};

constexpr std::size_t kNativeFunctionCount = 14;
extern const NativeFunction kNativeFunctions[kNativeFunctionCount];

// The entry named exactly `name`, or nullptr.
const NativeFunction* FindNativeFunction(const std::string& name);
