// A frame in a real X11 window on a private Xvfb server: what the window shows matches the
// headless picture, and clicks, typing and pop-up menus made with xdotool reach the controls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestFixtures.h"
#include "gui/CControlListener.h"
#include "gui/CHostWindow.h"
#include "gui/CMovieBitmap.h"
#include "gui/COnOffButton.h"
#include "gui/COptionMenu.h"
#include "gui/CFontDesc.h"
#include "gui/CTextEdit.h"

// Xlib last: its macros (None, Bool, Status) clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Handed to Xvfb as it is, and copied with another DISPLAY for the programs that runWithDisplay
// starts.
extern char** environ;

using namespace GuiTest;
using Clock = std::chrono::steady_clock;

namespace {

// command -v is a shell builtin, so a shell has to run it. The name goes into the command text
// unquoted and must be a plain word.
bool onPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs a program to its end with DISPLAY set; its exit status.
int runWithDisplay(const std::string& display, const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // A starts-with test that drops the caller's own DISPLAY. With two entries of that name,
        // the program could pick the wrong one.
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
    }
    env.push_back("DISPLAY=" + display);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // Taken only when env is complete: another push_back could move the strings and leave these
    // pointers stale.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    // Blocks until the program has ended. Events it sent to the window meanwhile wait in the queue
    // until the test pumps them.
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and counts as -1, like one that could not be
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private X server: Xvfb picks a free display number and tells it through a pipe; it is
// stopped by its process id.
class XvfbServer {
public:
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        // The child inherits the write end under the same number, because pipe() does not mark it
        // close-on-exec.
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "160x120x24",
                              "-nolisten", "tcp", "-nolisten", "unix", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&mPid, "Xvfb", &actions, nullptr,
                                         const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its copy of the write end, or the read below would never see the
        // end of the pipe if Xvfb died early.
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            // After a failed spawn the pid has no defined value; 0 keeps the destructor from
            // signalling some other process.
            mPid = 0;
            return false;
        }
        std::string number;
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < deadline) {
            // Waits in steps of 100 ms, so the deadline is checked even when Xvfb says nothing.
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(fds[0], &c, 1) != 1) break;
            // The number ends at the newline: the bytes "12\n" give the display ":12".
            if (c == '\n') break;
            number += c;
        }
        close(fds[0]);
        // mPid stays set here, so a server that started but never told its number is still stopped
        // by the destructor.
        if (number.empty()) return false;
        mDisplay = ":" + number;
        return true;
    }
    ~XvfbServer() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            int status;
            // Waiting after the signal collects the child, so no zombie is left and the server is
            // gone when the destructor returns.
            waitpid(mPid, &status, 0);
        }
    }
    const std::string& display() const { return mDisplay; }

private:
    // 0 means no server. It must not reach kill(), where 0 stands for the caller's whole process
    // group.
    pid_t mPid = 0;
    std::string mDisplay;
};

struct RecordingListener : CControlListener {
    std::function<void(CControl*)> onChange;
    std::vector<long> tags;
    void valueChanged(CControl* control) override {
        tags.push_back(control->getTag());
        // Runs inside the control's own callback, after the tag is noted, so a menu opened here
        // holds up the click that caused it.
        if (onChange) onChange(control);
    }
};

// The scene: a grey background, an on/off button, a three-frame movie bitmap and a text.
struct Scene {
    CBitmap* background = makeSolid(120, 80, kGrey);
    CBitmap* halves = makeStrip(20, 10, {kRed, kBlue});
    CBitmap* strip = makeStrip(20, 10, {kRed, kGreen, kBlue});
    // A member because the text edit is given its address; it lives until after the destructor
    // body has deleted the frame.
    CFontDesc font{"Courier New", 12};
    CFrame* frame;
    COnOffButton* button;
    CMovieBitmap* movie;
    CTextEdit* edit;

    // The listener must outlive the scene. Drawing at the end puts the whole picture into the
    // host's image before any event is handled.
    Scene(CHostWindow& host, CControlListener* listener) {
        frame = new CFrame(CRect(0, 0, 120, 80), host.getWindow(), nullptr);
        frame->setBackground(background);
        button = new COnOffButton(CRect(5, 5, 25, 15), listener, 1, halves);
        movie = new CMovieBitmap(CRect(40, 5, 60, 15), listener, 2, 3, 10, strip);
        // The middle of the three images, green.
        movie->setValue(0.5f);
        edit = new CTextEdit(CRect(5, 50, 100, 64), listener, 3, "42");
        edit->setFont(&font);
        edit->setFontColor(kYellow);
        edit->setBackColor(kBlack);
        edit->setHoriAlign(kLeftText);
        frame->addView(button);
        frame->addView(movie);
        frame->addView(edit);
        frame->draw();
    }
    ~Scene() {
        // The frame goes first, while the bitmaps and the font its views use are still there.
        delete frame;
        background->forget();
        halves->forget();
        strip->forget();
    }
};

// What the screen shows of the window, read on a connection of the test's own.
class ScreenReader {
public:
    // XOpenDisplay gives null when it cannot connect; callers ask ok() before reading.
    explicit ScreenReader(const std::string& display) : mDisplay(XOpenDisplay(display.c_str())) {}
    ~ScreenReader() {
        if (mDisplay) XCloseDisplay(mDisplay);
    }
    bool ok() const { return mDisplay != nullptr; }
    // Pixels of the window, row by row, as CColor.
    std::vector<CColor> read(unsigned long window, int width, int height) {
        std::vector<CColor> pixels;
        // The window must be viewable for XGetImage, which SetUp waits for. A failed read gives an
        // empty list, which screenMatches takes as a mismatch and tries again.
        XImage* image = XGetImage(mDisplay, window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                // On the 24-bit screen a pixel is 0xRRGGBB, so 0xFF8000 becomes 255, 128, 0. The
                // screen has no alpha; 255 makes the result comparable with the opaque colours of
                // the host's image.
                pixels.push_back(CColor{static_cast<unsigned char>(p >> 16),
                                        static_cast<unsigned char>(p >> 8),
                                        static_cast<unsigned char>(p), 255});
            }
        XDestroyImage(image);
        return pixels;
    }

private:
    Display* mDisplay;
};

// Uses the same row order as ScreenReader::read, so the two lists can be compared directly.
std::vector<CColor> pixelsOf(const CHostWindow& host) {
    std::vector<CColor> pixels;
    for (int y = 0; y < host.getHeight(); ++y)
        for (int x = 0; x < host.getWidth(); ++x) pixels.push_back(host.getPixel(x, y));
    return pixels;
}

// Pumps the window's events until done() or the timeout.
bool pumpUntil(CHostWindow& host, const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        host.processEvents();
        // Asked after the events of this round are handled, so a condition that they fulfil is
        // seen without another wait.
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp before anything is made; TearDown still runs and then resets two
        // empty pointers.
        if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
        ASSERT_TRUE(mServer.start());
        mHost.reset(CHostWindow::createOnDisplay(120, 80, "Kelvo window test",
                                                 mServer.display().c_str()));
        ASSERT_NE(mHost, nullptr);
        ASSERT_TRUE(mHost->hasDisplay());
        ASSERT_TRUE(pumpUntil(*mHost, [this] { return mHost->isShown(); }));
        mScene = std::make_unique<Scene>(*mHost, &mListener);
    }
    void TearDown() override {
        // The frame is bound to the host's window, so the scene goes first. The host then closes
        // its connection while the server still runs.
        mScene.reset();
        mHost.reset();
    }
    int xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return runWithDisplay(mServer.display(), args);
    }
    int clickAt(int x, int y) {
        // The position counts from the window's corner, not the screen's. Moving and clicking in
        // one run keeps the two together.
        return xdotool({"mousemove", "--window", std::to_string(mHost->getNativeWindow()),
                        std::to_string(x), std::to_string(y), "click", "1"});
    }
    bool screenMatches(ScreenReader& screen, const std::vector<CColor>& expected) {
        // Drawing reaches the screen some time after the call, so the comparison is repeated until
        // it fits or the time is up.
        return pumpUntil(*mHost, [&] {
            return screen.read(mHost->getNativeWindow(), 120, 80) == expected;
        });
    }

    // Declared first and so destroyed last, after everything that may hold a connection to it.
    XvfbServer mServer;
    std::unique_ptr<CHostWindow> mHost;
    RecordingListener mListener;
    std::unique_ptr<Scene> mScene;
};

}  // namespace

TEST_F(WindowTest, TheWindowShowsTheHeadlessPicture) {
    std::unique_ptr<CHostWindow> headless(CHostWindow::createHeadless(120, 80));
    RecordingListener unused;
    Scene offscreen(*headless, &unused);
    const std::vector<CColor> expected = pixelsOf(*headless);
    // Compares the two images in memory before looking at the screen, so a difference in drawing
    // can be told from one in showing the picture.
    EXPECT_EQ(expected, pixelsOf(*mHost));
    ScreenReader screen(mServer.display());
    ASSERT_TRUE(screen.ok());
    EXPECT_TRUE(screenMatches(screen, expected));
}

TEST_F(WindowTest, AClickReachesTheControlUnderThePointer) {
    ASSERT_EQ(clickAt(10, 10), 0);
    ASSERT_TRUE(pumpUntil(*mHost, [this] { return !mListener.tags.empty(); }));
    EXPECT_EQ(mListener.tags, std::vector<long>{1});
    EXPECT_EQ(mScene->button->getValue(), 1.f);
    // The click changes the value, and idle then paints the button's new image.
    mScene->frame->idle();
    ScreenReader screen(mServer.display());
    EXPECT_TRUE(pumpUntil(*mHost, [&] {
        // Row times width plus column: index 1210 is the pixel at (10, 10), inside the button.
        return screen.read(mHost->getNativeWindow(), 120, 80)[10 * 120 + 10] == kBlue;
    }));
}

TEST_F(WindowTest, TypedTextReachesTheTextEntry) {
    ASSERT_EQ(clickAt(20, 57), 0);
    // The edit is known to be open before a key is sent, so a failure further down concerns the
    // keys alone.
    ASSERT_TRUE(pumpUntil(*mHost, [this] { return mScene->edit->isEditing(); }));
    // Two BackSpaces empty the "42", and Return commits the 7, which is what makes the listener's
    // tag appear.
    ASSERT_EQ(xdotool({"key", "BackSpace", "BackSpace", "7", "Return"}), 0);
    ASSERT_TRUE(pumpUntil(*mHost, [this] { return !mListener.tags.empty(); }));
    EXPECT_STREQ(mScene->edit->getText(), "7");
}

TEST_F(WindowTest, APopupMenuIsChosenOrDismissedWithThePointer) {
    // The button's listener runs a menu, as the editors do from a click.
    RecordingListener menuListener;
    // No menu result expected here is -2, so it serves as the sign that the menu has not finished
    // yet.
    long lastResult = -2;
    mListener.onChange = [&](CControl* control) {
        if (control->getTag() != 1) return;
        auto* menu = new COptionMenu(CRect(40, 15, 40, 15), &menuListener, 9, nullptr, nullptr,
                                     kPopupStyle | kMultipleCheckStyle);
        menu->addEntry("One");
        menu->addEntry("Two");
        menu->addEntry("Three", COptionMenu::kDisabled);
        menu->checkEntryAlone(0);
        mScene->frame->addView(menu);
        // Does not return until the menu is closed, and it runs inside the processEvents call that
        // delivered the click. The main thread is held here, so the second click has to come from
        // another thread.
        menu->takeFocus();
        lastResult = menu->getLastResult();
        // Releases the menu, so its result is read before this.
        mScene->frame->removeView(menu, true);
    };
    struct Case {
        int x, y;  // where the second click lands
        long result;
        size_t choices;
    };
    // Entries are 18 pixels high from one pixel below the menu's top: "Two" is at y 34 to 51.
    const Case cases[] = {{50, 40, 1, 1}, {110, 75, -1, 0}, {50, 58, -1, 0}};
    // The menu's top is y 15, so "One" takes y 16 to 33, "Two" 34 to 51 and "Three" 52 to 69. Y 40
    // chooses index 1, (110, 75) is outside the menu, and y 58 hits the disabled entry.
    for (const Case& k : cases) {
        menuListener.tags.clear();
        lastResult = -2;
        // Written by the clicking thread and read by the test; -1 means that no click was made.
        std::atomic<int> secondClick{-1};
        std::thread clicker([&] {
            // The wait has an end, so the join below comes back even if the menu never opens.
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            while (!mHost->isPopupMenuOpen() && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // A click on a disabled entry leaves the menu open: dismiss it with Escape.
            secondClick = clickAt(k.x, k.y);
            if (k.y == 58) xdotool({"key", "Escape"});
        });
        ASSERT_EQ(clickAt(10, 10), 0);
        const bool done = pumpUntil(*mHost, [&] { return lastResult != -2; });
        // The thread uses k and secondClick by reference, so it has to end before this round does.
        clicker.join();
        ASSERT_TRUE(done);
        EXPECT_EQ(secondClick.load(), 0);
        EXPECT_EQ(lastResult, k.result) << k.y;
        EXPECT_EQ(menuListener.tags.size(), k.choices) << k.y;
    }
}
