#ifndef KARVELITH_SCOPE_AUDIOINPANEL_H
#define KARVELITH_SCOPE_AUDIOINPANEL_H

#include "core/devicepanel.h"

class QAudioInput;

// The IN dock: input device, capture format, push period and the input's
// power button.
class AudioInPanel : public DevicePanel
{
    Q_OBJECT

public:
    AudioInPanel(Settings* settings, LogPanel* log, QWidget* parent);

    // While a WAV file plays, only the push period stays enabled.
    void reset();
    // Copies the widgets into the IN members of the settings.
    void commit();
    // Commits, then a new input on the chosen device and format, owned by
    // the panel's parent; null for a format no stream can use.
    QAudioInput* new_audio();
    // Length of the input's blocks in ms, asked of the sound server.
    static const int input_block_ms = 25;

private:
    void setup_ui();
    // Refills the format combos for the device, each showing its preferred value.
    void reset(const QAudioDeviceInfo& device) override;
};

#endif
