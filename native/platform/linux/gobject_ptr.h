/*
 * Holds GObject references in a unique_ptr: adopt() takes over a reference the caller already
 * owns, retain() adds one to a borrowed pointer, and both accept null.
 */
#pragma once

#include <glib-object.h>

#include <memory>

namespace hushwave::platform::linux_glib {

template <typename T>
struct GObjectDeleter {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};

// Owns one reference to a GObject.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

template <typename T>
GObjectPtr<T> adopt(T* p) {
  return GObjectPtr<T>(p);
}

template <typename T>
GObjectPtr<T> retain(T* p) {
  return GObjectPtr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

}  // namespace hushwave::platform::linux_glib
