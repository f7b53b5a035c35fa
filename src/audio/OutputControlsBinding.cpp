/*
 * Adapts the window's widgets to the interface the player works with, then connects their signals
 * to the player. The adapter is created first, the player fills the list and opens its outputs
 * through it, and the signals are connected last. From then on a user's choice goes straight from
 * the widget to the player, while the player asks the adapter for the state of the box.
 */
#include "audio/OutputControlsBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QSlider>
#include <QWidget>

namespace tarno::audio {
namespace {

// The player's view of the widgets; lives as long as the main window.
class WidgetOutputControls : public QObject, public OutputControls {
public:
    WidgetOutputControls(OutputPlayer& player, QWidget* window)
        : QObject(window), player(player),
          channels(window->findChild<QComboBox*>(QStringLiteral("输出通道"))),
          dualBox(window->findChild<QCheckBox*>(QStringLiteral("选择框通道二")))
    {
    }
    // The player holds a plain pointer to this object, so it must be told before the object is
    // gone.
    ~WidgetOutputControls() override { player.forgetControls(*this); }

    void clearChannels() override
    {
        if (channels)
            channels->clear();
    }
    void addChannel(const std::string& text, int device) override
    {
        if (channels)
            channels->addItem(QString::fromStdString(text), device);
    }
    void selectChannel(int position) override
    {
        if (channels)
            channels->setCurrentIndex(position >= 0 && position < channels->count() ? position : -1);
    }
    // A missing box counts as ticked, the same answer the player assumes when it has no controls.
    bool dualOutputTicked() const override { return !dualBox || dualBox->isChecked(); }
    void processEvents() override
    {
        // Window events only: a click now must not reach a half-filled list.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    QComboBox* channelList() const { return channels; }

private:
    OutputPlayer& player;
    QPointer<QComboBox> channels;
    QPointer<QCheckBox> dualBox;
};

} // namespace

void bindOutputControls(OutputPlayer& player, storage::Settings& settings, QWidget* mainWindow)
{
    if (!mainWindow)
        return;
    // The window owns this object and deletes it. It is also the context of the connections below,
    // so they end with it.
    auto* controls = new WidgetOutputControls(player, mainWindow);
    player.initialise(*controls, settings);
    // The player's volume begins at 0, so without this call clips would be silent until the slider
    // moves.
    player.setVolume(100);

    if (QComboBox* channels = controls->channelList()) {
        // activated: the user's choice only, not the fill above.
        QObject::connect(channels, &QComboBox::activated, controls, [&player, &settings, channels](int index) {
            // The item value is the device number given to addChannel, while the index is the
            // position: choosing the second entry switches to device 2 and stores 1.
            const QVariant device = channels->itemData(index);
            player.switchDevice(device.isValid() ? device.toInt() : -1);
            settings.setNumber(storage::keys::Channel, index);
        });
    }
    if (auto* volume = mainWindow->findChild<QSlider*>(QStringLiteral("滑块条输出")))
        QObject::connect(volume, &QSlider::valueChanged, controls, [&player](int v) { player.setVolume(v); });
    if (auto* dualVolume = mainWindow->findChild<QSlider*>(QStringLiteral("滑块条2")))
        QObject::connect(dualVolume, &QSlider::valueChanged, controls, [&player](int v) { player.setDualVolume(v); });
}

} // namespace tarno::audio
