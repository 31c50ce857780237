#ifndef KARVELITH_CORE_CONVERSIONS_H
#define KARVELITH_CORE_CONVERSIONS_H

#include "core/enums.h"

#include <QAudioFormat>
#include <QColor>
#include <QString>

// Colour text forms: "#rrggbb" (settings file, HTML), "rgba(r,g,b,a)" (pens)
// and "name:colour;" style-sheet entries. Text without a colour gives an
// invalid QColor.
QColor color_from_html(QString text);
QString color_to_html(const QColor& color);
QColor color_from_rgba(QString text);
QString color_to_rgba(const QColor& color);
QColor color_from_css(QString css, const QString& name, bool rgba);
QString color_to_css(const QColor& color, const QString& name, bool rgba);

// Path of the program's file with this extension; with an empty extension the
// program's directory with a trailing separator.
QString app_data(const QString& ext);

QString sample_type_name(QAudioFormat::SampleType type, bool bracket);
QString endian_name(QAudioFormat::Endian endian, bool bracket);
QString channel_name(DisplayChannel channel);
QString function_name(FunctionWave wave);

QString bytes2size(qint64 bytes, int precision, bool with_unit);
QString ms2time(double ms, int precision, bool with_unit);
// Transform length of the spectrum for a sweep of n frames.
unsigned long bin_ceil(unsigned long n);

#endif
