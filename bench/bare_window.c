/* The floor for the shell bench: a bare WebKitGTK window, built by the bench itself, that shows
 * the same page (read from src/index.html) on a private scheme of its own and echoes POSTs to
 * "bare://localhost/echo". It speaks the same line protocol on standard input and output as
 * the application's test build, so the bench drives both alike:
 *   in:  {"id": N, "script": "<async function body>"} or {"id": N, "finishTimes": true}
 *   out: "LOADED <address>" and "RESULT <id> <json>". */
#include <gtk/gtk.h>
#include <json-glib/json-glib.h>
#include <libsoup/soup.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* The single web view that every queued script runs in; set once in main before any input or load
   can arrive. */
static WebKitWebView *view;
/* Set on the first finished load and never cleared, so requests read before then wait in the queue
   rather than run against an empty page. */
static gboolean loaded;
/* Parsed request objects awaiting the page, in arrival order; the queue owns each node until
   run_pending unrefs it. */
static GQueue pending = G_QUEUE_INIT;
/* Standard input not yet ended by a newline; on_input keeps only the unfinished tail here between
   reads. */
static GString *input;
/* Monotonic times in microseconds at which each scheme response was handed over, emptied each time
   a finishTimes request reports them. */
static GArray *finish_times;
static char *page_path;

/* The caller keeps its own reference to body and drops it afterwards; the time is taken after the
   response is passed on, so it marks when the answer left this handler. */
static void finish(WebKitURISchemeRequest *request, const char *type, GBytes *body) {
  GInputStream *stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(body));
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_status(response, 200, NULL);
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  gint64 now = g_get_monotonic_time();
  g_array_append_val(finish_times, now);
  g_object_unref(response);
  g_object_unref(stream);
}

/* A POST whose address starts with the echo prefix gets its own body back as JSON; every other
   request, whatever its address, gets the page file. */
static void on_request(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *method = webkit_uri_scheme_request_get_http_method(request);
  if (method && strcmp(method, "POST") == 0 && g_str_has_prefix(webkit_uri_scheme_request_get_uri(request), "bare://localhost/echo")) {
    GInputStream *body = webkit_uri_scheme_request_get_http_body(request);
    GByteArray *bytes = g_byte_array_new();
    guint8 chunk[65536];
    gssize got;
    while (body && (got = g_input_stream_read(body, chunk, sizeof chunk, NULL, NULL)) > 0) g_byte_array_append(bytes, chunk, (guint)got);
    if (body) g_object_unref(body);
    GBytes *answer = g_byte_array_free_to_bytes(bytes);
    finish(request, "application/json", answer);
    g_bytes_unref(answer);
    return;
  }
  gchar *contents = NULL;
  gsize length = 0;
  /* If the file cannot be read, contents stays NULL with length 0, so the page is served empty. */
  g_file_get_contents(page_path, &contents, &length, NULL);
  GBytes *page = g_bytes_new_take(contents, length);
  finish(request, "text/html", page);
  g_bytes_unref(page);
}

static void print_line(const char *text) {
  fputs(text, stdout);
  fputc('\n', stdout);
  /* Flushed line by line because stdout to the bench is a pipe, where output would otherwise wait
     in a buffer. */
  fflush(stdout);
}

static void on_script_done(GObject *source, GAsyncResult *result, gpointer data) {
  GError *error = NULL;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  /* The wrapped script already returns JSON text, so its string form is printed as is; a failed
     call prints a driverError object instead. */
  char *text = value ? jsc_value_to_string(value) : g_strdup("{\"driverError\":true}");
  gchar *line = g_strdup_printf("RESULT %ld %s", (long)GPOINTER_TO_SIZE(data), text);
  print_line(line);
  g_free(line);
  g_free(text);
  if (value) g_object_unref(value);
  g_clear_error(&error);
}

/* Scripts are started without waiting, so their RESULT lines come out in completion order, while
   finishTimes answers come out at once. */
static void run_pending(void) {
  if (!loaded) return;
  JsonNode *request;
  while ((request = g_queue_pop_head(&pending))) {
    JsonObject *object = json_node_get_object(request);
    /* A request without an id is answered as id 0. */
    long id = (long)json_object_get_int_member_with_default(object, "id", 0);
    if (json_object_get_boolean_member_with_default(object, "finishTimes", FALSE)) {
      GString *line = g_string_new(NULL);
      g_string_printf(line, "RESULT %ld [", id);
      for (guint i = 0; i < finish_times->len; ++i)
        g_string_append_printf(line, "%s%" G_GINT64_FORMAT, i ? "," : "", g_array_index(finish_times, gint64, i));
      g_string_append_c(line, ']');
      print_line(line->str);
      g_string_free(line, TRUE);
      g_array_set_size(finish_times, 0);
    } else {
      /* The script becomes the body of an awaited async arrow function; the newline before its
         closing brace keeps a trailing line comment in the script from swallowing that brace. */
      gchar *body = g_strdup_printf(
          "try { return JSON.stringify({value: await (async () => {%s\n})()}); } catch (e) { return JSON.stringify({rejected: String(e)}); }",
          json_object_get_string_member_with_default(object, "script", ""));
      webkit_web_view_call_async_javascript_function(view, body, -1, NULL, NULL, NULL, NULL, on_script_done, GSIZE_TO_POINTER((gsize)id));
      g_free(body);
    }
    json_node_unref(request);
  }
}

static gboolean on_input(GIOChannel *channel, GIOCondition condition, gpointer data) {
  (void)data;
  char buffer[4096];
  gsize got = 0;
  /* End of input, an error, or any read status other than normal removes this watch, so no further
     requests are read. */
  if (!(condition & G_IO_IN) || g_io_channel_read_chars(channel, buffer, sizeof buffer, &got, NULL) != G_IO_STATUS_NORMAL) return G_SOURCE_REMOVE;
  g_string_append_len(input, buffer, (gssize)got);
  char *end;
  while ((end = strchr(input->str, '\n'))) {
    gchar *line = g_strndup(input->str, (gsize)(end - input->str));
    /* The line and its newline are cut off before parsing, leaving only the unfinished tail; lines
       that are not JSON objects are dropped. */
    g_string_erase(input, 0, end - input->str + 1);
    JsonNode *node = json_from_string(line, NULL);
    if (node && JSON_NODE_HOLDS_OBJECT(node)) g_queue_push_tail(&pending, node);
    else if (node) json_node_unref(node);
    g_free(line);
  }
  run_pending();
  return G_SOURCE_CONTINUE;
}

static void on_load_changed(WebKitWebView *web_view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  loaded = TRUE;
  gchar *line = g_strdup_printf("LOADED %s", webkit_web_view_get_uri(web_view));
  print_line(line);
  g_free(line);
  run_pending();
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <page.html>\n", argv[0]);
    return 2;
  }
  page_path = argv[1];
  input = g_string_new(NULL);
  finish_times = g_array_new(FALSE, FALSE, sizeof(gint64));
  gtk_init(&argc, &argv);
  /* Registered before the view exists so that its first load of the private scheme already reaches
     on_request. */
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bare", on_request, NULL, NULL);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 780);
  view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  /* Descriptor 0 is standard input; no encoding means raw bytes, and non-blocking reads return
     only what is already there. */
  GIOChannel *channel = g_io_channel_unix_new(0);
  g_io_channel_set_encoding(channel, NULL, NULL);
  g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, NULL);
  g_io_add_watch(channel, G_IO_IN | G_IO_HUP | G_IO_ERR, on_input, NULL);
  webkit_web_view_load_uri(view, "bare://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
