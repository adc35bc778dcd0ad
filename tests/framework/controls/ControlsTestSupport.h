/*
 * Puts controls into a real frame, paints them at once and lets a test read back single pixels.
 * show() adds a view and draws the whole frame, so at() can be asked straight afterwards; later
 * changes appear only after another draw or idle. The two helper types record what a listener is
 * told and how often a control paints.
 */
#pragma once

// A headless 100 x 40 frame on a grey background, and controls that count their draws.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "GuiTestFixtures.h"
#include "gui/CControlListener.h"
#include "gui/CHostWindow.h"

namespace ControlsTest {

using namespace GuiTest;

struct RecordingListener : CControlListener {
    std::vector<float> values;
    void valueChanged(CControl* control) override { values.push_back(control->getValue()); }
};

template <class Control>
class Counted : public Control {
public:
    template <class... Args>
    explicit Counted(Args&&... args) : Control(std::forward<Args>(args)...) {}
    void draw(CDrawContext* context) override {
        ++draws;
        Control::draw(context);
    }
    int draws = 0;
};

class ControlFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        mHost.reset(CHostWindow::createHeadless(100, 40));
        mBackground = makeSolid(100, 40, kGrey);
        mFrame = new CFrame(CRect(0, 0, 100, 40), mHost->getWindow(), nullptr);
        mFrame->setBackground(mBackground);
    }
    void TearDown() override {
        // The frame goes before the window it was built in, which mHost releases only with the
        // fixture; the test's reference to the background is dropped last.
        delete mFrame;
        mBackground->forget();
    }
    // Adds the control and draws everything.
    template <class View>
    View* show(View* view) {
        mFrame->addView(view);
        mFrame->draw();
        return view;
    }
    CColor at(long x, long y) const { return mFrame->getPixel(x, y); }

    std::unique_ptr<CHostWindow> mHost;
    CBitmap* mBackground = nullptr;
    CFrame* mFrame = nullptr;
};

}  // namespace ControlsTest
