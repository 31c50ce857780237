#ifndef KARVELITH_CORE_GENERATORFUNCTION_H
#define KARVELITH_CORE_GENERATORFUNCTION_H

#include "core/enums.h"

#include <QString>

// Parameters of one function generator.
class GeneratorFunction
{
public:
    GeneratorFunction();
    explicit GeneratorFunction(int id);

    void init(int id);
    // Period of the waveform in ms; 0 while the generator is off.
    double period() const;
    QString to_string() const;

    int id;  // generator number, 1 or 2 (0 when built without one)
    FunctionWave wave;
    double peak;       // per cent of half the output's full scale; negative inverts
    double frequency;  // Hz
    double duty;       // PWM duty cycle, per cent
    double delay;      // start delay of this generator's channel, ms
};

#endif
