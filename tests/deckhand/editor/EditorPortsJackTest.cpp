// The MIDI port menu on a real MIDI service (the private JACK server of the test run): two
// inputs and an output made by the test, the menu's layout and check marks, and the ports
// that its entries open and close.

#include <RtMidi.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeckhandEditorFixture.h"
#include "gui/COptionMenu.h"
#include "midi/KelvoMidiService.h"

using namespace DeckhandEditorTest;

namespace {

using Tag = CDeckhandEditor::Tag;

int IndexOf(const std::vector<std::string>& names, const std::string& fragment) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].find(fragment) != std::string::npos) return int(i);
    return -1;
}

// Ports of the test's own clients. RtMidi's JACK objects must not be destroyed with a port
// open: the ports close first, and the JACK thread gets a moment before the objects go.
struct TestPorts {
    TestPorts() {
        first = std::make_unique<RtMidiOut>(KelvoMidiApi(), KelvoMidiClientName("kelvo-editor-first"));
        first->openVirtualPort("first-out");
        second = std::make_unique<RtMidiOut>(KelvoMidiApi(), KelvoMidiClientName("kelvo-editor-second"));
        second->openVirtualPort("second-out");
        receiver = std::make_unique<RtMidiIn>(KelvoMidiApi(), KelvoMidiClientName("kelvo-editor-receiver"));
        receiver->openVirtualPort("receiver-in");
    }
    ~TestPorts() {
        first->closePort();
        second->closePort();
        receiver->closePort();
        std::this_thread::sleep_for(std::chrono::milliseconds(kKelvoMidiSettleMs));
    }
    std::unique_ptr<RtMidiOut> first;
    std::unique_ptr<RtMidiOut> second;
    std::unique_ptr<RtMidiIn> receiver;
};

class PortMenuJackTest : public EditorTest {
protected:
    void ClickPortField() {
        CControl* field = Control(Tag::kTagPortField);
        mEditor->valueChanged(field);
    }
    std::vector<long> CheckedEntries() const {
        std::vector<long> checked;
        const MenuSeen& menu = Menus().back();
        for (size_t i = 0; i < menu.checked.size(); ++i)
            if (menu.checked[i]) checked.push_back(long(i));
        return checked;
    }
    int InputPort() {
        int port = -9;
        mKernel->GetMidiInputPort(&port);
        return port;
    }
    int OutputPort() {
        int port = -9;
        mKernel->GetMidiOutputPort(&port);
        return port;
    }
};

}  // namespace

TEST_F(PortMenuJackTest, TwoInputsLayoutChecksAndChoices) {
    TestPorts ports;
    Open();
    ASSERT_EQ(2, mEditor->getMidiInputCount()) << "the two ports this test made";
    const int outputs = mEditor->getMidiOutputCount();
    ASSERT_GE(outputs, 1);
    const int firstInput = IndexOf(mEditor->getMidiInputNames(), "first-out");
    const int receiver = IndexOf(mEditor->getMidiOutputNames(), "receiver-in");
    ASSERT_GE(firstInput, 0);
    ASSERT_GE(receiver, 0);

    ChooseInMenus(-1);
    ClickPortField();
    ASSERT_EQ(1u, Menus().size());
    const MenuSeen& menu = Menus()[0];
    ASSERT_EQ(size_t(9 + outputs), menu.texts.size());
    EXPECT_EQ("Select Your MIDI Input", menu.texts[0]);
    EXPECT_EQ("None", menu.texts[2]);
    EXPECT_EQ(mEditor->getMidiInputNames()[0], menu.texts[3]);
    EXPECT_EQ(mEditor->getMidiInputNames()[1], menu.texts[4]);
    EXPECT_EQ("-", menu.texts[5]);
    EXPECT_EQ("Select Your MIDI Output", menu.texts[6]);
    EXPECT_EQ(COptionMenu::kDisabled, menu.flags[6]);
    EXPECT_EQ("-", menu.texts[7]);
    EXPECT_EQ("None", menu.texts[8]);
    for (int i = 0; i < outputs; ++i)
        EXPECT_EQ(mEditor->getMidiOutputNames()[size_t(i)], menu.texts[size_t(9 + i)]);
    EXPECT_EQ((std::vector<long>{2, 8}), CheckedEntries()) << "nothing open: both Nones";

    ChooseInMenus(3 + firstInput);
    ClickPortField();
    EXPECT_EQ(firstInput, InputPort());
    ChooseInMenus(9 + receiver);
    ClickPortField();
    EXPECT_EQ(receiver, OutputPort());
    EXPECT_EQ((std::vector<long>{3 + firstInput, 8}), CheckedEntries())
        << "the menu re-reads the ports before it is built";

    ChooseInMenus(-1);
    ClickPortField();
    EXPECT_EQ((std::vector<long>{3 + firstInput, 9 + receiver}), CheckedEntries());

    // The Nones close what is open.
    ChooseInMenus(8);
    ClickPortField();
    EXPECT_EQ(-1, OutputPort());
    EXPECT_EQ(firstInput, InputPort());
    ChooseInMenus(2);
    ClickPortField();
    EXPECT_EQ(-1, InputPort());
    ChooseInMenus(-1);
    ClickPortField();
    EXPECT_EQ((std::vector<long>{2, 8}), CheckedEntries());
}
