// The private URL scheme (the page and the call road) and the script-message road. Both hand
// the call to the shell core and carry its answer back; only the transport differs.
#include <libsoup/soup.h>

#include <algorithm>
#include <memory>

#include "assets/asset_protocol.hpp"
#include "shell/answer_compression.hpp"
#include "shell/gtk/gtk_platform.hpp"
#include "text/ascii_case.hpp"

namespace wickmere::gtk {

using kestrune::equal_ignoring_ascii_case;
using kestrune::to_lower_ascii;

namespace {

// Every request this road does not take as a call goes to the asset protocol, which must read
// its addresses under the origin the windows load their page from.
static_assert(kestrune::kShellOrigin == kPageOrigin);

void finish(WebKitURISchemeRequest* request, int status, const std::vector<std::pair<std::string, std::string>>& headers,
            const std::string& contentType, std::string body) {
  // The body moves into the bytes WebKit reads, without another copy.
  auto* owned = new std::string(std::move(body));
  auto data = BytesRef::adopt(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                         [](gpointer text) { delete static_cast<std::string*>(text); },
                                                         owned));
  auto stream = Owned<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(data.get()));
  auto response = Owned<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(data.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), contentType.c_str());
  // The content type goes into the headers as well: the page reads it from Response.headers.
  auto soupHeaders = SoupHeadersRef::adopt(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  for (const auto& [name, value] : headers) soup_message_headers_append(soupHeaders.get(), name.c_str(), value.c_str());
  soup_message_headers_replace(soupHeaders.get(), "Content-Type", contentType.c_str());
  // The response takes the headers' reference over.
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_message_headers_ref(soupHeaders.get()));
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A call's answer on the scheme road. The web view hands a scheme answer to the page a few
// kilobytes at a time, so a large answer to a page that can undo gzip is compressed first, on a
// worker thread rather than the main loop, and finished from the main loop.
void finish_call(SchemeRequestRef request, EncodedAnswer encoded, bool compressed) {
  std::vector<std::pair<std::string, std::string>> headers{{std::string(kAnswerHeader), encoded.answerHeader}};
  if (compressed) headers.emplace_back(std::string(kAnswerEncodingHeader), std::string(kGzipEncoding));
  finish(request.get(), 200, headers, encoded.contentType, std::move(encoded.body));
}

struct AnswerToCompress {
  SchemeRequestRef request;
  EncodedAnswer encoded;
  bool compressed = false;
};

void compress_then_finish(SchemeRequestRef request, EncodedAnswer encoded) {
  auto* pending = new AnswerToCompress{std::move(request), std::move(encoded)};
  // The task's callback runs in this (the main) loop.
  GTask* task = g_task_new(nullptr, nullptr, [](GObject*, GAsyncResult* result, gpointer) {
    auto* done = static_cast<AnswerToCompress*>(g_task_get_task_data(G_TASK(result)));
    // Moved out here, so that the request is let go on the main thread whichever thread drops
    // the task last.
    finish_call(std::move(done->request), std::move(done->encoded), done->compressed);
  }, nullptr);
  g_task_set_task_data(task, pending, [](gpointer data) { delete static_cast<AnswerToCompress*>(data); });
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* work = static_cast<AnswerToCompress*>(data);
    if (auto gzipped = gzip_answer_body(work->encoded.body)) {
      work->encoded.body = std::move(*gzipped);
      work->compressed = true;
    }
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

// Reads a stream to its end into one text that grows in place. Any thread: the scheme road runs
// it with the command, off the main loop.
std::string read_whole(GInputStream* stream) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::string body;
  for (;;) {
    const std::size_t held = body.size();
    gssize got = 0;
    // Reads straight into the text's free room, which grows geometrically, so that no piece is
    // copied twice.
    body.resize_and_overwrite(std::max(body.capacity(), held + kPiece), [&](char* room, std::size_t size) {
      got = g_input_stream_read(stream, room + held, size - held, nullptr, nullptr);
      return held + static_cast<std::size_t>(std::max<gssize>(got, 0));
    });
    if (got <= 0) break;
  }
  return body;
}

// The body of a scheme call, opened on the main thread and read wherever the shell reads it.
// The stream holds WebKit's own record of the request body, which is counted without locks:
// the stream is let go on the main thread, whichever thread read it.
BodyReader scheme_body_reader(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return reader_of_text({});
  auto release = [](GInputStream* held) {
    g_idle_add([](gpointer data) {
      g_object_unref(data);
      return G_SOURCE_REMOVE;
    }, held);
  };
  return [held = std::shared_ptr<GInputStream>(stream, release)] { return read_whole(held.get()); };
}

std::string page_uri(WebKitWebView* view) {
  const char* uri = view == nullptr ? nullptr : webkit_web_view_get_uri(view);
  return uri == nullptr ? "" : uri;
}

template <class Ref>
void hold(std::deque<Ref>& held, Ref ref) {
  held.push_back(std::move(ref));
  if (held.size() > kHeldDroppedCalls) held.pop_front();
}

// A property of the message object as text, when it is one.
std::optional<std::string> text_property(JSCValue* object, const char* name) {
  auto value = Owned<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  GText text(jsc_value_to_string(value.get()));
  return text ? std::optional<std::string>(text.get()) : std::nullopt;
}

HeaderMap header_properties(JSCValue* object) {
  HeaderMap headers;
  auto value = Owned<JSCValue>::adopt(jsc_value_object_get_property(object, "headers"));
  if (!value || !jsc_value_is_object(value.get())) return headers;
  GTextArray names(jsc_value_object_enumerate_properties(value.get()));
  for (gchar** name = names.get(); name != nullptr && *name != nullptr; ++name) {
    if (auto text = text_property(value.get(), *name)) headers[to_lower_ascii(*name)] = std::move(*text);
  }
  return headers;
}

std::string body_property(JSCValue* object) {
  auto value = Owned<JSCValue>::adopt(jsc_value_object_get_property(object, "body"));
  if (!value) return {};
  if (jsc_value_is_array_buffer(value.get())) {
    gsize size = 0;
    auto* data = static_cast<const char*>(jsc_value_array_buffer_get_data(value.get(), &size));
    return data == nullptr ? std::string() : std::string(data, size);
  }
  if (jsc_value_is_string(value.get())) {
    GText text(jsc_value_to_string(value.get()));
    return text ? std::string(text.get()) : std::string();
  }
  return {};
}

// The reply the call script reads: {answer, contentType, body}, body the JSON text or an
// ArrayBuffer of the raw bytes.
JSCValue* script_message_reply(JSCContext* context, CallAnswer answer) {
  const bool bytes = std::holds_alternative<Bytes>(answer.body);
  EncodedAnswer encoded = encode_answer(std::move(answer));
  JSCValue* reply = jsc_value_new_object(context, nullptr, nullptr);
  auto set_text = [&](const char* name, const std::string& text) {
    auto value = Owned<JSCValue>::adopt(jsc_value_new_string(context, text.c_str()));
    jsc_value_object_set_property(reply, name, value.get());
  };
  set_text("answer", encoded.answerHeader);
  set_text("contentType", encoded.contentType);
  if (bytes) {
    auto* owned = new std::string(std::move(encoded.body));
    auto value = Owned<JSCValue>::adopt(jsc_value_new_array_buffer(
        context, owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned));
    jsc_value_object_set_property(reply, "body", value.get());
  } else {
    set_text("body", encoded.body);
  }
  return reply;
}

}  // namespace

void GtkPlatform::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* platform = static_cast<GtkPlatform*>(self);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method != nullptr && g_ascii_strcasecmp(method, "POST") == 0) {
    if (auto command = command_from_call_address(webkit_uri_scheme_request_get_uri(request))) {
      platform->receive_scheme_call(request, std::move(*command));
      return;
    }
  }
  platform->serve_asset(request);
}

void GtkPlatform::serve_asset(WebKitURISchemeRequest* request) {
  const kestrune::EmbeddedAssets* assets = m_client.page_assets();
  if (assets == nullptr) {
    finish(request, 500, {}, "text/plain", "asset not found: the application has no assets");
    return;
  }
  kestrune::AssetAnswer answer =
      kestrune::answer_asset_request(*assets, webkit_uri_scheme_request_get_uri(request), kPageOrigin);
  finish(request, answer.status, answer.headers, answer.contentType,
         std::string(answer.body.begin(), answer.body.end()));
}

void GtkPlatform::receive_scheme_call(WebKitURISchemeRequest* request, std::string command) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  AppWindow* window = find_window(view);

  IncomingCall call;
  call.command = std::move(command);
  call.pageUri = page_uri(view);
  if (window != nullptr) call.windowLabel = call.webviewLabel = window->label;
  bool pageReadsGzip = false;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      const std::string_view header(name);
      if (equal_ignoring_ascii_case(header, kInvokeKeyHeader)) {
        call.invokeKey = value;
      } else if (equal_ignoring_ascii_case(header, "content-type")) {
        call.contentType = value;
      } else if (equal_ignoring_ascii_case(header, kAcceptEncodingHeader)) {
        pageReadsGzip = std::string_view(value) == kGzipEncoding;
      } else if (!equal_ignoring_ascii_case(header, kCallbackHeader) && !equal_ignoring_ascii_case(header, kErrorHeader)) {
        call.headers[to_lower_ascii(header)] = value;
      }
    }
  }
  auto held = SchemeRequestRef::share(request);
  call.openBody = [held] { return scheme_body_reader(held.get()); };

  CallDisposition disposition = m_client.handle_call(std::move(call), [held, pageReadsGzip](CallAnswer answer) {
    EncodedAnswer encoded = encode_answer(std::move(answer));
    if (pageReadsGzip && encoded.body.size() >= kCompressedAnswerFloor) {
      compress_then_finish(held, std::move(encoded));
    } else {
      finish_call(held, std::move(encoded), false);
    }
  });
  if (disposition == CallDisposition::Dropped && window != nullptr) hold(window->heldRequests, held);
}

gboolean GtkPlatform::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                        gpointer data) {
  auto* window = static_cast<AppWindow*>(data);
  IncomingCall call;
  call.pageUri = page_uri(window->view);
  call.windowLabel = call.webviewLabel = window->label;
  auto message = Owned<JSCValue>::share(value);
  if (jsc_value_is_object(value)) {
    call.invokeKey = text_property(value, "invokeKey").value_or("");
    call.command = text_property(value, "cmd").value_or("");
    call.contentType = text_property(value, "contentType").value_or("");
    call.headers = header_properties(value);
    // The page's value lives in its script engine, which only the main thread may read: the
    // body is taken out here, and the reader hands it on.
    call.openBody = [message] { return reader_of_text(body_property(message.get())); };
  }

  auto held = ReplyRef::share(reply);
  auto context = Owned<JSCContext>::share(jsc_value_get_context(value));
  CallDisposition disposition = window->platform->client().handle_call(std::move(call), [held, context](CallAnswer answer) {
    auto replyValue = Owned<JSCValue>::adopt(script_message_reply(context.get(), std::move(answer)));
    webkit_script_message_reply_return_value(held.get(), replyValue.get());
  });
  if (disposition == CallDisposition::Dropped) hold(window->heldReplies, held);
  return TRUE;
}

}  // namespace wickmere::gtk
