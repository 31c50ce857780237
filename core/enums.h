#ifndef KARVELITH_CORE_ENUMS_H
#define KARVELITH_CORE_ENUMS_H

// Message severity. The screen uses ERR_NONE when it shows no message.
enum ErrLevel { ERR_NONE = 0, ERR_INFO = 1, ERR_NOTICE = 2, ERR_WARNING = 3, ERR_CRITICAL = 4 };

// Channel mode, one bit each. The compound modes combine channel 2 into
// channel 1 while capturing.
enum DisplayChannel {
    CH1 = 1,
    CH2 = 2,
    CH_SPLIT = 4,
    CH_OVER = 8,
    CH1_PLUS_CH2 = 16,
    CH1_MINUS_CH2 = 32,
    CH1_X_CH2 = 64
};

enum FunctionWave {
    WAVE_OFF = 0,
    WAVE_FLAT = 1,
    WAVE_SAWTOOTH = 2,
    WAVE_TRIANGLE = 4,
    WAVE_SQUARE = 8,
    WAVE_PWM = 16,
    WAVE_SIN = 32
};

// Every wave, in the order the function generator lists them. A new wave
// goes into the enum and here; -Wswitch then names each switch that needs
// a case for it (its name, its values).
constexpr FunctionWave function_waves[] = {WAVE_OFF,    WAVE_FLAT, WAVE_SAWTOOTH, WAVE_TRIANGLE,
                                           WAVE_SQUARE, WAVE_PWM,  WAVE_SIN};

constexpr bool is_function_wave(int value)
{
    for (FunctionWave wave : function_waves) {
        if (value == wave)
            return true;
    }
    return false;
}

// The largest value a wave is stored with.
constexpr int function_wave_max()
{
    int max = 0;
    for (FunctionWave wave : function_waves)
        max = wave > max ? wave : max;
    return max;
}

enum AxesMode {
    AXES_OFF = 0,
    AXES_V_T = 1,
    AXES_V = 2,  // time base off, X at the centre
    AXES_X_Y = 4,
    AXES_F_A = 8  // spectrum
};

enum EdgeType {
    EDGE_OFF = 0,     // the hold-off applies
    EDGE_INIT = 1,    // wait for the level once
    EDGE_SINGLE = 2,  // wait for the level, fill one sweep, then switch the input off
    EDGE_REPEAT = 4   // wait for the level before every sweep
};

enum EdgeDirection { EDGE_RAISING = 1, EDGE_FALLING = -1 };

enum WavMode {
    WAV_MODE_OFF = 0,
    WAV_MODE_REC = 1,  // the captured input is also written to the WAV file
    WAV_MODE_PLAY = 2  // the WAV file feeds the capture engine
};

enum OutMode {
    OUT_MODE_OFF = 0,
    OUT_MODE_DEVICE = 1,   // generation to the chosen output device
    OUT_MODE_LOOPBACK = 2  // generator values are added to the captured frames
};

#endif
