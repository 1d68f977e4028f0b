#pragma once
// Owns one reference of a GObject (or of another reference-counted C object, through its
// traits), so no code outside this file calls an unref by hand.
#include <glib-object.h>

#include <utility>

namespace wickmere::gtk {

struct GObjectTraits {
  static void ref(void* object) { g_object_ref(object); }
  static void unref(void* object) { g_object_unref(object); }
};

template <class T, class Traits = GObjectTraits>
class Owned {
 public:
  Owned() = default;
  // Takes over a reference the caller already owns.
  static Owned adopt(T* object) {
    Owned owned;
    owned.m_object = object;
    return owned;
  }
  // Adds a reference of its own.
  static Owned share(T* object) {
    if (object != nullptr) Traits::ref(object);
    return adopt(object);
  }
  Owned(const Owned& other) : m_object(other.m_object) {
    if (m_object != nullptr) Traits::ref(m_object);
  }
  Owned(Owned&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  Owned& operator=(Owned other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~Owned() {
    if (m_object != nullptr) Traits::unref(m_object);
  }
  T* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};

}  // namespace wickmere::gtk
