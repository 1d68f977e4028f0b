// The private URL scheme (the page and the call road) and the script-message road. Both hand
// the call to the shell core and carry its answer back; only the transport differs.
#include <libsoup/soup.h>

#include "shell/gtk/gtk_platform.hpp"
#include "src/lib/asset_protocol.hpp"

namespace wickmere::gtk {

namespace {

// Answers the request once with the whole body: the body becomes an in-memory stream whose length
// is given up front, and the status, content type and extra headers are set on the response before
// WebKit takes it.
void finish(WebKitURISchemeRequest* request, int status,
            const std::vector<std::pair<std::string, std::string>>& headers, const std::string& contentType,
            std::string body) {
  // g_bytes_new copies the text, so the local body may end here; the stream and the response take
  // their own references, which is why the local ones are dropped right after.
  GBytes* data = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  // The content type goes into the headers as well: the page reads it from Response.headers.
  SoupMessageHeaders* soupHeaders = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers)
    soup_message_headers_append(soupHeaders, name.c_str(), value.c_str());
  // Replacing after the appends leaves one Content-Type, the argument's, even when the given
  // headers carried one as well.
  soup_message_headers_replace(soupHeaders, "Content-Type", contentType.c_str());
  webkit_uri_scheme_response_set_http_headers(response, soupHeaders);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Reads the body in 64 KiB pieces until end of stream. A request without a body gives an empty
// text, and a failed read (a negative count) stops like the end, keeping what was read so far.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char buffer[64 * 1024];
  for (;;) {
    gssize got = g_input_stream_read(stream, buffer, sizeof(buffer), nullptr, nullptr);
    if (got <= 0) break;
    body.append(buffer, static_cast<std::size_t>(got));
  }
  g_object_unref(stream);
  return body;
}

}  // namespace

// Only a POST whose address names a command is a call; every other request, a POST to any other
// address included, is served as an asset.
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
  // Without an asset table every request is answered with status 500.
  const kestrune::EmbeddedAssets* assets = m_shell->context().assetTable.get();
  if (assets == nullptr) {
    finish(request, 500, {}, "text/plain", "asset not found: the application has no assets");
    return;
  }
  kestrune::AssetAnswer answer =
      kestrune::answer_asset_request(*assets, webkit_uri_scheme_request_get_uri(request), kPageOrigin);
  finish(request, answer.status, answer.headers, answer.contentType,
         std::string(answer.body.begin(), answer.body.end()));
}

// The view may not belong to any window here; the labels then stay empty, and a dropped call's
// request is not kept.
void GtkPlatform::receive_scheme_call(WebKitURISchemeRequest* request, std::string command) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  AppWindow* window = find_window(view);

  IncomingCall call;
  call.command = std::move(command);
  const char* uri = view == nullptr ? nullptr : webkit_web_view_get_uri(view);
  call.pageUri = uri == nullptr ? "" : uri;
  if (window != nullptr) call.windowLabel = call.webviewLabel = window->label;

  // Header names are compared lower-cased: the invoke key, callback and error ids and the content
  // type fill their own fields, the origin header is left out, and every other header is kept
  // under its lower-case name, a later one overwriting an earlier one.
  std::string contentType;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      std::string lower = to_lower_ascii(name);
      if (lower == to_lower_ascii(kInvokeKeyHeader)) {
        call.invokeKey = value;
      } else if (lower == to_lower_ascii(kCallbackHeader)) {
        call.callback = parse_callback_id(value);
      } else if (lower == to_lower_ascii(kErrorHeader)) {
        call.error = parse_callback_id(value);
      } else if (lower == "content-type") {
        contentType = value;
      } else if (lower != to_lower_ascii(kOriginHeader)) {
        call.headers[lower] = value;
      }
    }
  }
  // The content type is read during the header loop, so it is known before the body is decoded
  // here.
  call.payload = decode_call_body(contentType, read_body(request));

  // The shared reference keeps the request alive until the answer callback finishes it, whenever
  // the shell calls it.
  auto held = SchemeRequestRef::share(request);
  CallDisposition disposition = m_shell->handle_call(std::move(call), [held](CallAnswer answer) {
    EncodedAnswer encoded = encode_answer(answer);
    finish(held.get(), 200, {{std::string(kAnswerHeader), encoded.answerHeader}}, encoded.contentType,
           std::move(encoded.body));
  });
  // A dropped call leaves its request with the window, which holds this reference.
  if (disposition == CallDisposition::Dropped && window != nullptr) window->heldRequests.push_back(held);
}

// A message that is not a string is decoded as empty text. Returning TRUE tells WebKit the reply
// is taken care of here, even when it comes later through the callback.
gboolean GtkPlatform::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                        WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<AppWindow*>(data);
  std::string text;
  if (jsc_value_is_string(value)) {
    char* raw = jsc_value_to_string(value);
    text = raw == nullptr ? "" : raw;
    g_free(raw);
  }
  IncomingCall call = decode_script_message(text);
  const char* uri = window->view == nullptr ? nullptr : webkit_web_view_get_uri(window->view);
  call.pageUri = uri == nullptr ? "" : uri;
  call.windowLabel = call.webviewLabel = window->label;

  auto held = ReplyRef::share(reply);
  // The page's script context is shared so the answer can be built as a value in that same context
  // when it arrives.
  auto context = Owned<JSCContext>::share(jsc_value_get_context(value));
  CallDisposition disposition =
      window->platform->shell().handle_call(std::move(call), [held, context](CallAnswer answer) {
        // The reply is written as JSON text and parsed back into a script value for the page.
        std::string json = dump_json(script_message_reply(answer));
        JSCValue* replyValue = jsc_value_new_from_json(context.get(), json.c_str());
        webkit_script_message_reply_return_value(held.get(), replyValue);
        g_object_unref(replyValue);
      });
  if (disposition == CallDisposition::Dropped) window->heldReplies.push_back(held);
  return TRUE;
}

}  // namespace wickmere::gtk
