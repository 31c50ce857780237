/*
 * Sets a generator's default parameters and derives its period and a one-line description, both
 * treating a wave of zero or less as off.
 */
#include "core/generatorfunction.h"

#include "core/conversions.h"

GeneratorFunction::GeneratorFunction()
{
    init(0);
}

GeneratorFunction::GeneratorFunction(int id)
{
    init(id);
}

void GeneratorFunction::init(int id)
{
    this->id = id;
    wave = WAVE_OFF;
    peak = 50;
    frequency = 440;
    duty = 50;
    delay = 0;
}

double GeneratorFunction::period() const
{
    // Example: 440 Hz gives 1000 / 440, about 2.27 ms.
    return wave > 0 ? 1000.0 / frequency : 0.0;
}

QString GeneratorFunction::to_string() const
{
    if (wave <= 0)
        return QStringLiteral("N/A");
    return QStringLiteral("%1(pk: %2 %, F:%3 Hz)")
        .arg(function_name(wave), QString::number(peak, 'g', 6), QString::number(frequency, 'g', 6));
}
