#ifndef KARVELITH_SCOPE_DISPLAYPANEL_H
#define KARVELITH_SCOPE_DISPLAYPANEL_H

#include "core/enums.h"
#include "scope/tracerenderer.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QLine>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

class AudioReader;
class EdgeHandle;
class GaugeF;
class GaugeT;
class GaugeV;
class LogPanel;
class QPainter;
class Settings;

// The oscilloscope screen: graticule, traces of the reader's stored sweeps
// (time traces, X-Y figure or spectrum) or a status box, and two lines of
// information text. The trigger handle and the cursors are child widgets
// that read the scale members below, which only reset() writes.
class DisplayPanel : public QWidget
{
    Q_OBJECT

public:
    DisplayPanel(Settings* settings, LogPanel* log, AudioReader* reader, QWidget* parent);
    ~DisplayPanel() override;

    // Recomputes geometry, scales, texts and the status box, then places the
    // handle and the cursors and repaints.
    void reset();
    // Sets the status box (ERR_NONE removes it); with process_events the
    // box shows at once.
    void set_error(ErrLevel level, const QString& text, bool process_events);
    // Writes a PNG snapshot of the screen to name + ".png".
    bool save(const QString& name);
    // Asks for a paint of new data. The screen paints it at most once per
    // display frame: requests within a frame of the last paint are merged
    // into one paint at the end of that frame.
    void request_frame();
    // A merged request waits for the end of its frame.
    bool frame_pending() const { return frame_timer.isActive(); }

    EdgeHandle* edge_handle;
    double plot_w;        // plot width in pixels
    double plot_h;        // plot height in pixels
    double margin_x;      // left and right margin in pixels
    double margin_y;      // top and bottom margin in pixels
    double x0;            // x of frame 0 (X-Y: of PCM 0 on channel 1; F/A: of bin 0)
    double y0;            // y of PCM 0 (F/A: of amplitude 0)
    double x_scale;       // pixels per frame (X-Y: per PCM unit; F/A: per bin)
    double y_scale;       // pixels per PCM unit
    double t_div_px;      // pixels per horizontal division
    double v_div_px;      // pixels per vertical division
    Settings* settings;   // not owned
    LogPanel* log;        // not owned
    AudioReader* reader;  // not owned
    GaugeT* gauge_time;
    GaugeV* gauge_volt;
    GaugeF* gauge_freq;
    QString txt_time;    // time line, %4 filled at paint time
    QString txt_volt;    // voltage line, %4 filled at paint time
    ErrLevel err_level;  // ERR_NONE when there is no status box
    QString err_text;

    // Hands the traces to the painter as arrays of lines or points; false
    // draws one value per call (same pixels, much slower on long sweeps).
    bool draw_batched;
    // Blits background, graticule and frame from an image kept between
    // paints; false paints them afresh each time (same pixels).
    bool cache_background;

    // Channel mode of the last capture, kept across stops.
    static int stored_channel;

    // A coordinate truncated toward zero to a whole pixel, held within
    // +-10^7 (far outside any screen, safe for int); NaN gives 0.
    static int px(double v);

signals:
    void edge_changed(qreal threshold);

public slots:
    void edge_handle_changed(qreal threshold);
    void gauge_t(bool active);
    void gauge_v(bool active);
    void gauge_f(bool active);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int font_px() const;
    void set_box(const QString& text);
    void clear_box();
    // The steps of reset: margins, origin and scales; the information
    // lines; the message box of a stored sweep that cannot be shown.
    void reset_scales();
    void reset_texts();
    void reset_box();
    void paint_grid(QPainter& painter, std::vector<QRect>* marks);
    void paint_background(QPainter& painter);
    void paint_ticks(QPainter& painter);
    void paint_time(QPainter& painter);
    void paint_xy(QPainter& painter);
    void paint_fft(QPainter& painter);
    void paint_box(QPainter& painter);
    // A failure beside a capture that runs and has values to show (a failed
    // switch-on after which the input started again): its text goes on the
    // lower information line, so the live traces stay in view.
    bool failure_beside_traces() const;
    // Draws the failure text ending at x = right, within room pixels; its width.
    int paint_failure_line(QPainter& painter, int right, int y, int room);

    TraceRenderer renderer;

    QElapsedTimer since_paint;  // restarted by every paint
    QTimer frame_timer;         // single shot: the merged request's paint

    // Everything the cached background depends on; a paint that finds
    // any of it changed draws the image again.
    struct BackKey {
        QSize size;
        QPoint offset;  // of the screen on the painted image
        QImage::Format format = QImage::Format_Invalid;
        double margin = 0, w = 0, h = 0, t_div = 0, v_div = 0;
        int t_divs = 0, v_divs = 0, splits = 0;
        QColor back, info;
        QPen grid;
        bool operator==(const BackKey& o) const;
    };
    // The key of the background painted on painter's target; false where
    // the kept image cannot stand in for the drawing there.
    bool back_key_on(QPainter& painter, BackKey& key) const;
    // Draws the background of key anew and keeps the parts the graticule drew.
    void keep_background(const BackKey& key);
    BackKey back_key;
    std::vector<QRect> back_marks;    // the parts of the screen the graticule drew on
    std::vector<QImage> back_strips;  // the pixels of each of those parts
};

#endif
