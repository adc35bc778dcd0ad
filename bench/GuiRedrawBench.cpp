// Redraw cost of an editor-sized frame (520 x 280) holding 30 controls, headless: the whole
// frame per iteration, and the idle redraw of one changed text.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "CKelvoKickButton.h"
#include "CKelvoMovieBitmap.h"
#include "CKelvoOnOffButton.h"
#include "CKelvoTextBox.h"
#include "gui/CFontDesc.h"
#include "gui/CHostWindow.h"
#include "platform/gui/GuiTestFixtures.h"

using namespace GuiTest;

namespace {

// Member order matters: the frame's initialiser calls host->getWindow(), so the host must be
// declared, and so built, before the frame. The destructor body deletes the frame while the host
// and the font still exist, since members go only after that body has run.
struct EditorScene {
    std::unique_ptr<CHostWindow> host{CHostWindow::createHeadless(520, 280)};
    // Fourteen colours at 20 pixels each come to 280, the frame's height.
    CBitmap* background = makeStrip(520, 20, std::vector<CColor>(14, kGrey));
    CBitmap* strip = makeStrip(50, 18, {kRed, kGreen, kBlue});
    CBitmap* halves = makeStrip(50, 18, {kBlack, kWhite});
    CFontDesc font{"Courier New", 12};
    CFrame* frame = new CFrame(CRect(0, 0, 520, 280), host->getWindow(), nullptr);
    std::vector<CView*> controls;
    CKelvoTextBox* firstText = nullptr;

    EditorScene() {
        frame->setBackground(background);
        for (int i = 0; i < 30; ++i) {
            // Six columns, 85 pixels apart, and five rows, 52 apart. The last control, i = 29, is
            // in column 5, row 4: left 435, top 218, right 495, bottom 236, still inside 520 x
            // 280.
            const CRect r(10 + (i % 6) * 85, 10 + (i / 6) * 52, 10 + (i % 6) * 85 + 60,
                          10 + (i / 6) * 52 + 18);
            CView* view = nullptr;
            // The four kinds take turns: of 30 controls, 8 are text boxes, 8 movie bitmaps, 7 kick
            // buttons and 7 on/off buttons.
            switch (i % 4) {
                case 0: {
                    // The offset is the box's own corner, the point of the shared background that
                    // lies under it.
                    CPoint offset(r.left, r.top);
                    auto* text = new CKelvoTextBox(r, nullptr, i, &offset, background, 0);
                    text->setFont(&font);
                    text->setFontColor(kYellow);
                    text->setHoriAlign(kLeftText);
                    text->setTextTransparency(true);
                    text->setText("15 IPS");
                    if (!firstText) firstText = text;
                    view = text;
                    break;
                }
                case 1: {
                    auto* movie = new CKelvoMovieBitmap(r, nullptr, i, 3, 18, strip);
                    movie->setValue(0.5f);
                    view = movie;
                    break;
                }
                case 2:
                    view = new CKelvoKickButton(r, nullptr, i, 18, strip);
                    break;
                default: {
                    CPoint offset(0, 0);
                    view = new CKelvoOnOffButton(r, nullptr, i, 18, halves, &offset, 0);
                    break;
                }
            }
            controls.push_back(view);
            frame->addView(view);
        }
        // Draws once here, so the first full paint falls outside the timed loops.
        frame->draw();
    }
    ~EditorScene() {
        // The frame goes before this scene gives up its own references to the bitmaps that the
        // frame and its controls use.
        delete frame;
        background->forget();
        strip->forget();
        halves->forget();
    }
};

void BM_FullRedraw(benchmark::State& state) {
    EditorScene scene;
    for (auto _ : state) {
        scene.frame->draw();
        benchmark::DoNotOptimize(scene.host->getSurface());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

void BM_IdleOneTextChanged(benchmark::State& state) {
    EditorScene scene;
    bool flip = false;
    for (auto _ : state) {
        // Two texts in turn, so each pass after the first changes what the box holds.
        scene.firstText->setText(flip ? "30 IPS" : "15 IPS");
        flip = !flip;
        scene.frame->idle();
    }
}
BENCHMARK(BM_IdleOneTextChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
