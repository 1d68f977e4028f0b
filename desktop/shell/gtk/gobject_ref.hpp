#pragma once
// Owns one reference of a GObject (or of another reference-counted C object, through its
// traits), so no code outside this file calls an unref or a free by hand.
#include <glib-object.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>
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
  // Hands the reference over to whoever takes the pointer.
  T* release() { return std::exchange(m_object, nullptr); }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};

struct ScriptMessageReplyTraits {
  static void ref(void* reply) { webkit_script_message_reply_ref(static_cast<WebKitScriptMessageReply*>(reply)); }
  static void unref(void* reply) { webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(reply)); }
};
struct UserScriptTraits {
  static void ref(void* script) { webkit_user_script_ref(static_cast<WebKitUserScript*>(script)); }
  static void unref(void* script) { webkit_user_script_unref(static_cast<WebKitUserScript*>(script)); }
};
struct UserContentFilterTraits {
  static void ref(void* filter) { webkit_user_content_filter_ref(static_cast<WebKitUserContentFilter*>(filter)); }
  static void unref(void* filter) { webkit_user_content_filter_unref(static_cast<WebKitUserContentFilter*>(filter)); }
};
struct BytesTraits {
  static void ref(void* bytes) { g_bytes_ref(static_cast<GBytes*>(bytes)); }
  static void unref(void* bytes) { g_bytes_unref(static_cast<GBytes*>(bytes)); }
};
struct SoupHeadersTraits {
  static void ref(void* headers) { soup_message_headers_ref(static_cast<SoupMessageHeaders*>(headers)); }
  static void unref(void* headers) { soup_message_headers_unref(static_cast<SoupMessageHeaders*>(headers)); }
};

using ReplyRef = Owned<WebKitScriptMessageReply, ScriptMessageReplyTraits>;
using SchemeRequestRef = Owned<WebKitURISchemeRequest>;
using UserScriptRef = Owned<WebKitUserScript, UserScriptTraits>;
using UserContentFilterRef = Owned<WebKitUserContentFilter, UserContentFilterTraits>;
using BytesRef = Owned<GBytes, BytesTraits>;
using SoupHeadersRef = Owned<SoupMessageHeaders, SoupHeadersTraits>;

// Text that GLib hands over and that must be freed with g_free.
struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct GStrvDeleter {
  void operator()(gchar** texts) const { g_strfreev(texts); }
};
// A NULL-terminated array of texts, as GLib hands them over.
using GTextArray = std::unique_ptr<gchar*, GStrvDeleter>;

struct GListDeleter {
  void operator()(GList* list) const { g_list_free(list); }
};
using GListRef = std::unique_ptr<GList, GListDeleter>;
struct GSListDeleter {
  void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
};
// A list of texts, each freed with g_free, as file choosers hand them over.
using GSListOfTexts = std::unique_ptr<GSList, GSListDeleter>;

}  // namespace wickmere::gtk
