// The shipped program under Xvfb: its window, what it shows, and the quit shortcut.
#include <gtest/gtest.h>

#include <thread>

#include "app_process.hpp"

// X11's headers define macros (None, Bool, Status) that clash with GoogleTest's, so they come last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace kestrune::e2e {
namespace {

const std::string kProgram = KESTRUNE_PROGRAM;
const std::string kHost = KESTRUNE_E2E_HOST;
const std::string kScreenshot = KESTRUNE_E2E_OUTPUT "/kestrune-window.png";

struct FoundWindow {
  Window id = 0;
  int width = 0;
  int height = 0;
};

// The viewable top-level window titled exactly "Kestrune". Windows of other programs may go
// while the list is read; the errors that brings are ignored, not fatal.
std::optional<FoundWindow> find_window(Display* display) {
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdkDisplay);
  struct PopTrap {
    GdkDisplay* display;
    ~PopTrap() { gdk_x11_display_error_trap_pop_ignored(display); }
  } popTrap{gdkDisplay};
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::optional<FoundWindow> found;
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    char* name = nullptr;
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
        XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (std::string_view(name) == "Kestrune")
        found = FoundWindow{children[i], attributes.width, attributes.height};
    }
    if (name != nullptr) XFree(name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

guint32 pixel(GdkPixbuf* image, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                    x * gdk_pixbuf_get_n_channels(image);
  return (guint32{p[0]} << 16) | (guint32{p[1]} << 8) | p[2];
}

class ProgramWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gdk_init_check(nullptr, nullptr));
    m_display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  }
  std::optional<FoundWindow> wait_for_window(std::chrono::milliseconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto window = find_window(m_display)) return window;
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }
  Display* m_display = nullptr;
};

TEST_F(ProgramWindow, OpensWithItsTitleSizeAndMinimumAndShowsThePage) {
  AppProcess app(kProgram);
  auto window = wait_for_window(kStartLimit);
  ASSERT_TRUE(window.has_value()) << app.stderr_text();
  // The settings' 1100 by 780 and 700 by 500 are the page's area; the menu bar comes on top,
  // so the window is taller by the same amount in both.
  EXPECT_EQ(window->width, 1100);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_NE(XGetWMNormalHints(m_display, window->id, &hints, &supplied), 0);
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 700);
  EXPECT_EQ(window->height - hints.min_height, 780 - 500);
  EXPECT_GT(hints.min_height, 500);

  // The page paints its paper colour and its dark ink once it has loaded; a blank or failed
  // view has neither.
  constexpr guint32 kPaper = 0xfafaf7;
  constexpr guint32 kInk = 0x1b2a41;
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), window->id);
  int paper = 0;
  int ink = 0;
  auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    GdkPixbuf* image = gdk_pixbuf_get_from_window(foreign, 0, 0, window->width, window->height);
    ASSERT_NE(image, nullptr);
    paper = ink = 0;
    for (int y = 40; y < window->height; y += 4) {
      for (int x = 0; x < window->width; x += 4) {
        guint32 colour = pixel(image, x, y);
        paper += colour == kPaper;
        ink += colour == kInk;
      }
    }
    gdk_pixbuf_save(image, kScreenshot.c_str(), "png", nullptr, nullptr);
    g_object_unref(image);
    if (paper > 10000 && ink > 100) break;
    std::this_thread::sleep_for(200ms);
  }
  g_object_unref(foreign);
  EXPECT_GT(paper, 10000) << "see " << kScreenshot;
  EXPECT_GT(ink, 100) << "see " << kScreenshot;
  EXPECT_FALSE(app.wait_exit(0ms).has_value());
}

TEST_F(ProgramWindow, ControlQQuitsWithStatusZero) {
  // The test build is the same program with a driver that says when the page has loaded, so
  // the key goes to a window that is ready for it.
  AppProcess app(kHost);
  ASSERT_TRUE(app.wait_line("LOADED ", kStartLimit).has_value()) << app.stderr_text();
  auto window = wait_for_window();
  ASSERT_TRUE(window.has_value()) << app.stderr_text();
  std::string command = "xdotool windowfocus --sync " + std::to_string(window->id) + " key ctrl+q";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(app.wait_exit(10s), 0) << app.stderr_text();
}

TEST_F(ProgramWindow, ClosingTheLastWindowEndsTheProgram) {
  // The test build is the same program with a driver that says when the page has loaded, so
  // the key goes to a window that is ready for it.
  AppProcess app(kHost);
  ASSERT_TRUE(app.wait_line("LOADED ", kStartLimit).has_value()) << app.stderr_text();
  auto window = wait_for_window();
  ASSERT_TRUE(window.has_value()) << app.stderr_text();
  std::string command = "xdotool windowfocus --sync " + std::to_string(window->id) + " key ctrl+w";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(app.wait_exit(10s), 0) << app.stderr_text();
}

TEST_F(ProgramWindow, ThePageGetsKeysBeforeTheMenuShortcuts) {
  AppProcess app(kHost);
  ASSERT_TRUE(app.wait_line("LOADED ", kStartLimit).has_value()) << app.stderr_text();
  auto window = wait_for_window();
  ASSERT_TRUE(window.has_value());
  const std::string focus = "xdotool windowfocus --sync " + std::to_string(window->id);
  ASSERT_EQ(std::system(focus.c_str()), 0);
  // A page that handles Control-Q itself keeps it from the Quit item.
  app.run(
      R"(window.__keep = (e) => { if (e.ctrlKey && e.key === 'q') { e.preventDefault(); window.__seen = true; } };
             addEventListener('keydown', window.__keep); return true;)");
  ASSERT_EQ(std::system((focus + " key ctrl+q").c_str()), 0);
  EXPECT_FALSE(app.wait_exit(1500ms).has_value());
  EXPECT_EQ(app.run("return window.__seen === true;"), (nlohmann::json{{"value", true}}));
  // Left unhandled, the same key reaches the menu and quits.
  app.run("removeEventListener('keydown', window.__keep); return true;");
  ASSERT_EQ(std::system((focus + " key ctrl+q").c_str()), 0);
  EXPECT_EQ(app.wait_exit(10s), 0) << app.stderr_text();
}

TEST_F(ProgramWindow, TheApplicationMenusAboutItemShowsTheNameAndVersion) {
  AppProcess app(kHost);
  ASSERT_TRUE(app.wait_line("LOADED ", kStartLimit).has_value()) << app.stderr_text();
  auto window = wait_for_window();
  ASSERT_TRUE(window.has_value());
  // The application menu is the first title of the menu bar; "About Kestrune" its first item.
  // A busy machine may open the menu late, so the two clicks are tried again until the panel is
  // there (a click that misses the menu lands on the page's header, which ignores it).
  const std::string id = std::to_string(window->id);
  nlohmann::json panels;
  auto deadline = std::chrono::steady_clock::now() + 60s;
  do {
    ASSERT_EQ(std::system(("xdotool mousemove --window " + id + " 20 10 click 1").c_str()), 0);
    std::this_thread::sleep_for(700ms);
    ASSERT_EQ(std::system(("xdotool mousemove --window " + id + " 40 36 click 1").c_str()), 0);
    for (int poll = 0; poll < 10 && panels.empty(); ++poll) {
      std::this_thread::sleep_for(200ms);
      panels = app.run_request({{"aboutPanels", true}});
    }
  } while (panels.empty() && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(panels,
            nlohmann::json::parse(
                R"([{"name": "Kestrune", "version": "1.0.1", "authors": false, "copyright": null}])"));
}

}  // namespace
}  // namespace kestrune::e2e
