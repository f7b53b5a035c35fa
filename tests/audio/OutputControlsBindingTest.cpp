// The main window's audio controls bound to the clip player, in a small
// window holding just those controls.
#include "AudioTestKit.h"
#include "audio/OutputControlsBinding.h"
#include "platform/AudioLibrary.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tarno;
using namespace tarno::test;

namespace {

// Plays a tone through the player into a private sound server and checks that the widgets steer
// it. SetUp loads two extra sinks and builds the controls; each test then calls bindOutputControls
// before it touches any of them. Results are judged from recordings: a listener is marked,
// something is done, and the sound after the mark is measured.
QSlider* volumeSlider(QWidget* parent, const char* name)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromUtf8(name));
    s->setRange(1, 100);
    s->setPageStep(5);
    s->setSingleStep(1);
    s->setValue(100);
    return s;
}

} // namespace

class OutputControlsBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pulse.ok());
        pulse.loadNullSink("headset", "Headset (test)");
        // Load order sets the device numbers the tests count on: the server's own speakers are 1,
        // the headset 2, the virtual sink 3.
        pulse.loadNullSink(VirtualSink, VirtualDescription);
        ASSERT_TRUE(makeTone(dir.file("tone.wav"), {2.0, 440, 0.5}));
        auto* layout = new QVBoxLayout(&window);
        channels = new QComboBox(&window);
        channels->setObjectName(QStringLiteral("输出通道"));
        dualBox = new QCheckBox(QStringLiteral("双通道输出"), &window);
        dualBox->setObjectName(QStringLiteral("选择框通道二"));
        dualBox->setChecked(true);
        volume = volumeSlider(&window, "滑块条输出");
        dualVolume = volumeSlider(&window, "滑块条2");
        for (QWidget* w : std::initializer_list<QWidget*>{channels, dualBox, volume, dualVolume})
            layout->addWidget(w);
    }

    PrivatePulse pulse;
    TempDir dir;
    storage::Settings settings{dir.file("Duro.ini")};
    // Members are built in this order and destroyed in reverse: the instances are made once the
    // private server exists, and the player, which refers to them, goes before they do.
    platform::AudioInstances instances = platform::makeAudioInstances();
    audio::OutputPlayer player{*instances.clips, *instances.dual};
    QWidget window;
    QComboBox* channels = nullptr;
    QCheckBox* dualBox = nullptr;
    QSlider* volume = nullptr;
    QSlider* dualVolume = nullptr;
};

TEST_F(OutputControlsBindingTest, FillsTheListAndFollowsTheUsersChoices)
{
    audio::bindOutputControls(player, settings, &window);
    ASSERT_EQ(channels->count(), 3);
    EXPECT_EQ(channels->itemText(2), QStringLiteral("Tarno-专用通道 (Tarno Virtual Cable)"));
    // The item data is the device number, counted from 1, so row 1 holds 2.
    EXPECT_EQ(channels->itemData(1).toInt(), 2);
    EXPECT_EQ(channels->currentIndex(), 2);
    EXPECT_FALSE(settings.find(storage::keys::Channel)) << "filling the list is no choice of the user";

    // The user picks "Headset (test)": stored at once, clips play there.
    channels->setCurrentIndex(1);
    // Qt sends activated() for a choice by the user, not for setCurrentIndex(), so the test has to
    // send it itself.
    emit channels->activated(1);
    EXPECT_EQ(settings.text(storage::keys::Channel), "1");
    dualBox->setChecked(false);
    SinkListener headset("headset"), virt(VirtualSink), speakers(SpeakersSink);
    ASSERT_TRUE(headset.isLive() && virt.isLive() && speakers.isLive());
    for (auto* l : {&headset, &virt, &speakers})
        l->mark();
    player.play(dir.file("tone.wav"));
    for (auto* l : {&headset, &virt, &speakers})
        l->waitAfterMark(400);
    EXPECT_TRUE(headset.sound(0, 400));
    EXPECT_FALSE(virt.sound(0, 400));
    EXPECT_FALSE(speakers.sound(0, 400)) << "box unticked";
    const float full = headset.peak(100, 400);

    // The volume slider scales the running clip.
    headset.mark();
    volume->setValue(20);
    headset.waitAfterMark(400);
    // 20 of 100 is a factor of 0.2: a peak of 0.5 should drop to about 0.1.
    EXPECT_NEAR(headset.peak(100, 400) / full, 0.2f, 0.03f);
    player.stop();
}

TEST_F(OutputControlsBindingTest, TheDualSliderScalesTheSecondOutput)
{
    audio::bindOutputControls(player, settings, &window);
    SinkListener speakers(SpeakersSink);
    ASSERT_TRUE(speakers.isLive());
    speakers.mark();
    player.play(dir.file("tone.wav"));
    speakers.waitAfterMark(400);
    const float full = speakers.peak(100, 400);
    // The box is still ticked from SetUp, so the speakers carry the second output. Dividing by a
    // near-silent reference would make the ratio below meaningless.
    ASSERT_GT(full, 0.3f);
    speakers.mark();
    dualVolume->setValue(20);
    speakers.waitAfterMark(400);
    EXPECT_NEAR(speakers.peak(100, 400) / full, 0.2f, 0.03f);
    player.stop();
}
