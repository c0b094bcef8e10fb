// Owning pointers for GLib objects: one reference, dropped with g_object_unref.
#pragma once

#include <glib-object.h>

#include <memory>

namespace engine {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace engine
