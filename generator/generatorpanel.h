#ifndef KARVELITH_GENERATOR_GENERATORPANEL_H
#define KARVELITH_GENERATOR_GENERATORPANEL_H

#include "core/devicepanel.h"

class QAudioOutput;

// The OUT dock: where the two function generators play (an output device,
// or "(LOOPBACK)" into the oscilloscope, always entry 0), the output format,
// push period and the output's power button. In loopback the format follows
// the input's and cannot be edited. The main window also gives the power
// button its icon.
class GeneratorPanel : public DevicePanel
{
    Q_OBJECT

public:
    GeneratorPanel(Settings* settings, LogPanel* log, QWidget* parent);

    bool is_loopback() const;
    // In loopback: shows the input's format and push period, copies them into
    // the OUT members and locks those widgets; otherwise unlocks them.
    void reset();
    // Copies the widgets into the OUT members of the settings.
    void commit();
    // Commits, then a new output on the chosen device and format, owned by
    // the panel's parent; null for a format no stream can use.
    QAudioOutput* new_audio();

private:
    void setup_ui();
    // Refills the format combos for the device (the preferred values shown
    // only for a device entry), then the loopback lock.
    void reset(const QAudioDeviceInfo& device) override;
};

#endif
